// Every seed of the model readers', image codecs', zip reader's and TCP
// server's fuzz targets, read as its target reads it: any answer will do but
// a fault (the sanitizer preset runs this too). Seeds named valid_* must read.
#include "common/temp_dir.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "qvk/assets/image.h"
#include "qvk/assets/image_codec_stb.h"
#include "qvk/assets/image_codec_tinyexr.h"
#include "qvk/assets/obj_reader.h"
#include "qvk/assets/obj_reader_tinyobj.h"
#include "qvk/assets/reader_3ds.h"
#include "qvk/assets/stl_reader.h"
#include "qvk/services/socket_core.h"
#include "qvk/services/tcp_server.h"
#include "qvk/support/gltf/gltf.h"
#include "qvk/utils/zip.h"

namespace qvk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The lowest bit of the first byte picks the container, so a seed starting 0x01 is read as glb and
// one starting 0x02 as gltf; the file itself begins at the second byte.
bool read_gltf(const Bytes& b) {
    if (b.empty()) return false;
    gltf::Options options;
    options.type = b[0] & 1 ? gltf::FileType::glb : gltf::FileType::gltf;
    gltf::Data data;
    // The steps run in this order and stop at the first that fails, so load_buffers sees only
    // parsed data and the accessors below are read only once validate has passed.
    if (gltf::parse(options, b.data() + 1, b.size() - 1, &data) != gltf::Result::success ||
        gltf::load_buffers(options, &data, nullptr) != gltf::Result::success ||
        gltf::validate(data) != gltf::Result::success)
        return false;
    std::vector<float> values;
    // The values are dropped. The reads are here to make every accessor follow its offsets into
    // the loaded buffers.
    for (std::size_t i = 0; i < data.accessors.size(); ++i)
        gltf::accessor_read_vec4(data, int(i), &values);
    return true;
}

// An odd first byte sends the rest to the material reader, an even one to the geometry reader. A
// material seed counts as read only when obj ends up with at least two materials.
bool read_obj(const Bytes& b) {
    if (b.empty()) return false;
    ObjData obj;
    // No terminator is added after the text, so the length passed along is its only bound.
    const char* text = reinterpret_cast<const char*>(b.data()) + 1;
    if (b[0] & 1) {
        mtl_read_memory(text, b.size() - 1, &obj);
        return obj.materials.size() > 1;
    }
    obj_read_memory(text, b.size() - 1, nullptr, &obj);
    // Resolving the corners of each triangle follows the indices that came from the seed; the
    // corners themselves are not checked.
    for (const ObjGroup& g : obj.groups)
        for (const ObjTriangle& t : g.triangles) {
            ObjCorner c[3];
            std::array<float, 3> face;
            obj_triangle_corners(obj, t, c, &face);
        }
    return obj.triangle_count > 0;
}

bool read_tinyobj(const Bytes& b) {
    TinyObjData obj;
    return tinyobj_read_memory(reinterpret_cast<const char*>(b.data()), b.size(), &obj) &&
           !obj.shapes.empty();
}

// The whole seed is the file, with no selector byte. A file of zero triangles also answers ok and
// so counts as read.
bool read_stl(const Bytes& b) {
    StlData stl;
    return stl_read_memory(b.data(), b.size(), &stl) == StlResult::ok;
}

bool read_3ds(const Bytes& b) {
    Data3ds d;
    return read_3ds_memory(b.data(), b.size(), READ_3DS_ALL, &d);
}

// The first byte picks the requested format and whether the stb codec may
// lend its block; EXR goes through a file, as the codec reads only files.
bool read_image(const Bytes& b) {
    // One byte for the selector and at least one of image data.
    if (b.size() < 2) return false;
    // Both codecs are built on the first call and then shared by all later seeds.
    static ImageCodecStb stb;
    static ImageCodecTinyEXR exr;
    // The low five bits give a format from 0 to 31 and bit 0x20 is tested on its own: 0x25 asks
    // for format 5 and also sets the codec id.
    const auto format = static_cast<PIXEL_FORMAT>(b[0] & 0x1f);
    const unsigned char* data = b.data() + 1;
    const std::uint64_t size = b.size() - 1;
    Image image;
    if (b[0] & 0x20) image.set_codec_id(stb.get_id());
    bool ok = stb.load_image_from_memory(&image, data, size, false, format);
    // A block lent by the codec has to go back through that codec, before image goes out of scope.
    if (image.codec_pixels) stb.free_image_resources(&image);
    Image hdr;
    // The HDR load and the claimed size are run for their own sake; neither changes the answer
    // returned.
    stb.load_hdr_image_from_memory(&hdr, data, size, false, format);
    int w = 0, h = 0;
    ImageCodecStb::get_claimed_size(data, size, &w, &h);
    // These four bytes open every OpenEXR file. The size test comes first so that memcmp stays
    // inside the seed, and for such a seed the EXR codec's answer replaces that of stb.
    if (size >= 4 && std::memcmp(data, "\x76\x2f\x31\x01", 4) == 0) {
        const fs::path dir = qvk::test::make_temp_dir("corpus_exr");
        const fs::path file = dir / "seed.exr";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the codec opens it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
        Image from_file;
        ok = exr.load_image_from_file(&from_file, file.c_str(), false, format);
        fs::remove_all(dir);
    }
    return ok;
}

// Every entry libzip lists, taken out without and then under a key.
bool read_zip(const Bytes& b) {
    std::vector<std::string> names;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which still belongs to b.
    zip_source_t* source = b.empty() ? nullptr : zip_source_buffer_create(b.data(), b.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        // An open archive owns its source; when opening fails the source is still ours to free.
        if (source) zip_source_free(source);
        return false;
    }
    // The cap of 256 entries bounds the work one seed can ask for. Names are copied because
    // libzip's pointers end with the archive.
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0) && i < 256; ++i)
        if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW))
            names.emplace_back(name);
    zip_discard(archive);
    // True only if the archive lists a name and each listed entry comes out in both passes, so a
    // valid seed must also extract with the key set.
    bool all = !names.empty();
    static const unsigned char key[] = "fuzz key";
    for (int keyed = 0; keyed < 2; ++keyed) {
        // The length leaves out the terminating zero: sizeof key is 9, so 8 bytes are passed.
        utils::zip_set_decypher_key(keyed ? key : nullptr, keyed ? sizeof key - 1 : 0);
        for (const std::string& name : names) {
            std::uint64_t got = 0;
            unsigned char* bytes =
                utils::zip_extract_file_from_memory(b.data(), b.size(), name.c_str(), &got);
            // The extraction above has already run by now, so one failed entry does not keep the
            // later ones from being tried.
            all = all && bytes != nullptr;
            utils::zip_free(bytes);
        }
    }
    // The key stays set between calls, so it is cleared before the next seed.
    utils::zip_set_decypher_key(nullptr, 0);
    return all;
}

// One client's bytes to the inline loop of a server on loopback, then the
// close; the answer is read until the server closes its side. A seed with the
// stop text ends the loop, which then starts again.
class TcpTarget {
public:
    TcpTarget() {
        core_.start();
        // Port 0 lets the system choose a free port. The probe is closed once its number is known,
        // so that the server can bind it.
        Socket* probe = core_.create_tcp_server_socket(0);
        port_ = probe ? probe->local_address.port : 0;
        core_.kill_socket(probe);
        // The handler echoes whatever arrives, which gives send() an answer to read.
        server_.set_client_proc(
            [](SocketCore* c, Socket* s, unsigned char* d, int n, void*) { c->send_socket(s, d, n); },
            nullptr);
        loop_ = std::thread([this] {
            while (server_.run(port_) == 1 && !quitting_) {
            }
        });
    }
    // quitting_ is set before the stop message: the other way round, the loop could see run()
    // return, find the flag still false and start again, leaving join() to wait forever. The join
    // also comes before the members the thread uses are destroyed.
    ~TcpTarget() {
        quitting_ = true;
        while (!server_.send_stop_message())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        loop_.join();
    }
    TcpTarget(const TcpTarget&) = delete;
    TcpTarget& operator=(const TcpTarget&) = delete;

    bool send(const Bytes& b) {
        Socket* client = nullptr;
        // The server may not be listening yet, either just after the thread starts or while it
        // restarts after a stop seed, so connecting is retried for up to ten seconds, with a new
        // socket each time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!client && std::chrono::steady_clock::now() < deadline) {
            client = core_.create_socket(SOCKET_TYPE_STREAM, SOCKET_PROTOCOL_TCP);
            if (client && !core_.connect_socket(client, "127.0.0.1", port_)) {
                core_.kill_socket(client);
                client = nullptr;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        if (!client) return false;
        const int size = static_cast<int>(b.size());
        const int sent =
            size == 0 ? 0 : core_.send_socket(client, const_cast<unsigned char*>(b.data()), size);
        unsigned char answer[4096];
        while (core_.receive_socket(client, answer, sizeof answer) > 0) {
        }
        core_.kill_socket(client);
        // An empty seed sends nothing and passes as 0 == 0.
        return sent == size;
    }

private:
    SocketCore core_;
    TcpServer server_;
    std::uint16_t port_ = 0;
    // Written by the destroying thread and read by the loop thread, hence atomic.
    std::atomic<bool> quitting_{false};
    std::thread loop_;
};

TEST(ReaderCorpus, EverySeedReadsWithoutAFault) {
    // Declared before the table, whose last entry holds a reference to it; one server takes all
    // the TCP seeds.
    TcpTarget tcp;
    const std::pair<const char*, std::function<bool(const Bytes&)>> targets[] = {
        {"gltf_fuzz", read_gltf},       {"obj_fuzz", read_obj},
        {"tinyobj_fuzz", read_tinyobj}, {"stl_fuzz", read_stl},
        {"3ds_fuzz", read_3ds},         {"image_fuzz", read_image},
        {"zip_fuzz", read_zip},         {"tcp_message_fuzz", [&tcp](const Bytes& b) { return tcp.send(b); }},
    };
    for (const auto& [target, read] : targets) {
        const fs::path dir = fs::path(QVK_FUZZ_CORPUS_DIR) / target;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        int files = 0;
        for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
            SCOPED_TRACE(e.path().string());
            std::ifstream in(e.path(), std::ios::binary);
            const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const bool ok = read(bytes);
            EXPECT_TRUE(ok || !e.path().filename().string().starts_with("valid"));
            ++files;
        }
        // Without this, an empty directory would pass with nothing read.
        EXPECT_GT(files, 0) << target;
    }
}

} // namespace
} // namespace qvk
