// The kernel's model and scene loads through loader plug-ins: which loaders
// try, in which order, with which directories and scale, on which model; the
// forms by name, from memory and from zip entries; the built-in forms while
// the kernel has no built-in loaders; refusals. The test loaders trace every
// call into the log (tests/plugins/test_loader3d.cpp).
#include "qvk/core/kernel.h"

#include "common/log_capture.h"
#include "common/reference_tools.h"
#include "common/temp_dir.h"
#include "qvk/core/plugin_mgr.h"
#include "qvk/scene/material_mgr.h"
#include "qvk/scene/model.h"
#include "qvk/scene/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qvk;

const std::string PLUGIN_DIR = QVK_TEST_PLUGIN_DIR;

// One traced loader call: its loader, its operation and its key=value fields.
struct LoaderCall {
    std::string loader;
    std::string operation;
    std::map<std::string, std::string> fields;
    // Looks a field up without adding it, as the map's own operator would do. The fallback text is
    // static, so the returned reference stays valid, and a failed comparison shows plainly that
    // the field was absent.
    const std::string& operator[](const std::string& key) const {
        static const std::string none = "(missing)";
        auto it = fields.find(key);
        return it == fields.end() ? none : it->second;
    }
};

// Turns traced log lines into calls. For example, "[FBX] load_from_file what=x.fail scale=2.5"
// gives the loader FBX, the operation load_from_file and two fields. Lines without a bracketed
// name in front, or with an operation that is not in the list, are passed over, so other log
// output does no harm.
std::vector<LoaderCall> loader_calls(const std::vector<std::string>& lines) {
    static const char* const OPERATIONS[] = {"load_from_file", "load_from_file_v2", "load_from_memory_v2",
                                             "load_from_memory_v3", "load_scene_from_file"};
    std::vector<LoaderCall> calls;
    for (const std::string& line : lines) {
        if (line.empty() || line[0] != '[') continue;
        const std::size_t close = line.find("] ");
        if (close == std::string::npos) continue;
        // Two characters are skipped, the bracket and the space after it, so that the first word
        // read is the operation.
        std::istringstream words(line.substr(close + 2));
        LoaderCall call;
        call.loader = line.substr(1, close - 1);
        words >> call.operation;
        if (std::find(std::begin(OPERATIONS), std::end(OPERATIONS), call.operation) == std::end(OPERATIONS))
            continue;
        // Words are split at white space, so a value with spaces keeps only its first word:
        // "parts=material + mesh" is stored as "material", and the words without an equals sign
        // are dropped.
        for (std::string word; words >> word;) {
            const std::size_t eq = word.find('=');
            if (eq != std::string::npos) call.fields[word.substr(0, eq)] = word.substr(eq + 1);
        }
        // The zip-name line of load_from_memory_v3 comes first; both are one call.
        if (!calls.empty() && calls.back().operation == "load_from_memory_v3" &&
            call.operation == "load_from_memory_v3" && !calls.back().fields.count("model")) {
            // The fields of the second line join those of the first. Once a model field is
            // present, the next load_from_memory_v3 line starts a call of its own, so two loads in
            // a row are not merged.
            for (auto& [key, value] : call.fields)
                calls.back().fields[key] = value;
            continue;
        }
        calls.push_back(call);
    }
    return calls;
}

class KernelModelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The kernel outlives each test, so it is stopped and emptied before the test as well as
        // after it; a loader left over from elsewhere would take part in the tries and change the
        // counts.
        kernel.stop();
        kernel.unload_all_plugins();
        // A value to recognise later: the loaders trace it as meshes_params, and a loaded model
        // reports it as its vertex alignment.
        params.vertex_alignment = 16;
    }
    void TearDown() override {
        kernel.stop();
        kernel.unload_all_plugins();
    }
    Plugin* load(const char* file, bool duplicate = false) {
        // Checked with EXPECT because the ASSERT macros of gtest return without a value and cannot
        // be used in a function that returns one.
        Plugin* plugin = kernel.load_plugin((PLUGIN_DIR + file).c_str(), duplicate, false);
        EXPECT_NE(plugin, nullptr) << file;
        return plugin;
    }
    // Parses the captured log afresh on each use, so a log.clear() before a step limits the result
    // to that step.
    std::vector<LoaderCall> calls() const { return loader_calls(log.lines()); }
    int lines_with(const std::string& text) const { return static_cast<int>(log.count_containing(text)); }

    Kernel& kernel = Kernel::get();
    qvk::test::LogCapture log;
    MeshDataVertexAttribsAllocParams params;
};

// --- every loader in turn ----------------------------------------------------------------------

TEST_F(KernelModelsTest, EveryLoaderTriesOnceInOrderOnAFreshModel) {
    // The order of loading matters, since the kernel tries the loaders in that order.
    load("test_loader3d.so");
    load("test_plugin_full.so"); // announces kind 5 but is no loader
    load("test_loader3d_assimp.so");
    load("test_loader3d_fbx.so");
    log.clear();
    // Each loader fails on both names, so all three get their turn. The second name leaves a model
    // half filled, and the last check of the test looks for what that could leave behind.
    for (const char* file : {"x.fail", "x.half"}) {
        log.clear();
        EXPECT_EQ(kernel.load_model_from_file(params, file, "models/", "textures/", 2.5f), nullptr) << file;
        const std::vector<LoaderCall> c = calls();
        ASSERT_EQ(c.size(), 3u) << file;
        // The order in which the loaders were loaded. The plug-in loaded between the first two has
        // no entry, as it must not be asked.
        const char* order[] = {"TestLoader", "Assimp", "FBX"};
        for (std::size_t i = 0; i < c.size(); ++i) {
            EXPECT_EQ(c[i].loader, order[i]) << file;
            EXPECT_EQ(c[i].operation, "load_from_file") << file;
            EXPECT_EQ(c[i]["what"], file);
            EXPECT_EQ(c[i]["model_dir"], "models/") << "set before the try";
            EXPECT_EQ(c[i]["resource_dir"], "textures/");
            EXPECT_EQ(c[i]["scale"], "2.5");
            EXPECT_EQ(c[i]["children"], "0") << file << ": each try gets a fresh model";
            EXPECT_EQ(c[i]["meshes_params"], "16") << "the model carries the host's parameters";
            // Each try is compared with all earlier ones, the third with the first and the second.
            // Different model ids show that no try was given the model of a failed one.
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_NE(c[i]["model"], c[j]["model"]) << file;
        }
        // One line for the whole load, not one for each loader that failed.
        EXPECT_EQ(lines_with("*** unable to load model (" + std::string(file) + ")"), 1);
    }
    // What the failed tries attached went with their models.
    EXPECT_EQ(MaterialMgr::get()->get_material("test_loader_half"), nullptr);
}

TEST_F(KernelModelsTest, FirstLoaderThatSucceedsWins) {
    // Assimp is loaded first this time, so it is the first to be asked for scene.ok and the other
    // two must stay silent.
    load("test_loader3d_assimp.so");
    load("test_loader3d.so");
    load("test_loader3d_fbx.so");
    log.clear();
    Model* model = kernel.load_model_from_file(params, "scene.ok", nullptr, nullptr, 1.0f);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->get_num_children(), 1u);
    EXPECT_EQ(model->get_vertex_alignment(), 16);
    const std::vector<LoaderCall> c = calls();
    ASSERT_EQ(c.size(), 1u) << "the first loader took it";
    // The traced id ties the call to the result: the model the loader filled is the one handed
    // back.
    EXPECT_EQ(c[0]["model"], std::to_string(model->get_id()));
    model->release(nullptr, nullptr);
}

TEST_F(KernelModelsTest, NullDirectoriesKeepTheLoadersPreviousOnes) {
    load("test_loader3d.so");
    // This load fails, but the loader has been given its directories by then and keeps them for
    // the next call.
    kernel.load_model_from_file(params, "a.fail", "first/", "res/", 1.0f);
    log.clear();
    kernel.load_model_from_file(params, "b.fail", nullptr, nullptr, 1.0f);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0]["model_dir"], "first/");
    EXPECT_EQ(calls()[0]["resource_dir"], "res/");
}

TEST_F(KernelModelsTest, NoLoaderOrNoFileGivesNull) {
    // No loader is loaded at this point, so even a name that would succeed gives null.
    EXPECT_EQ(kernel.load_model_from_file(params, "x.ok", nullptr, nullptr, 1.0f), nullptr);
    load("test_loader3d.so");
    log.clear();
    EXPECT_EQ(kernel.load_model_from_file(params, nullptr, nullptr, nullptr, 1.0f), nullptr);
    EXPECT_TRUE(calls().empty());
}

// --- by name ---------------------------------------------------------------------------------------

TEST_F(KernelModelsTest, ByNameOnlyTheFirstLoaderOfThatNameTries) {
    load("test_loader3d.so");
    Plugin* first = load("test_loader3d_assimp.so");
    // The duplicate flag allows the same file to be loaded again, which gives two plug-ins with
    // one loader name. Only the one loaded first may be tried.
    Plugin* second = load("test_loader3d_assimp.so", true);
    ASSERT_NE(first, second);
    log.clear();
    EXPECT_EQ(kernel.load_model_from_file_v2("Assimp", params, "x.fail", "m/", "r/", "opt_a", 4.0f), nullptr);
    std::vector<LoaderCall> c = calls();
    ASSERT_EQ(c.size(), 1u) << "a later loader of the same name is not tried";
    EXPECT_EQ(c[0].loader, "Assimp");
    EXPECT_EQ(c[0].operation, "load_from_file_v2");
    EXPECT_EQ(c[0]["options"], "opt_a");
    EXPECT_EQ(c[0]["scale"], "4");

    log.clear();
    Model* model = kernel.load_model_from_file_v2("Assimp", params, "y.ok", nullptr, nullptr, nullptr, 1.0f);
    ASSERT_NE(model, nullptr);
    model->release(nullptr, nullptr);
    // Null options reach the loader as null, which the trace prints as "(null)", and are not
    // replaced by an empty text.
    EXPECT_EQ(calls().at(0)["options"], "(null)");

    log.clear();
    EXPECT_EQ(kernel.load_model_from_file_v2("NoSuchLoader", params, "y.ok", nullptr, nullptr, nullptr, 1.0f),
              nullptr);
    EXPECT_TRUE(calls().empty());
}

TEST_F(KernelModelsTest, ByNameRefusesNullOrEmptyTexts) {
    load("test_loader3d.so");
    log.clear();
    struct Case {
        const char* name;
        const char* file;
    };
    for (const Case& c :
         {Case{nullptr, "x.ok"}, Case{"", "x.ok"}, Case{"TestLoader", nullptr}, Case{"TestLoader", ""}})
        EXPECT_EQ(kernel.load_model_from_file_v2(c.name, params, c.file, nullptr, nullptr, nullptr, 1.0f),
                  nullptr);
    EXPECT_TRUE(calls().empty());
    // Each of the four refusals logs one line of its own, while no loader is called.
    EXPECT_EQ(lines_with("*** "), 4);
}

TEST_F(KernelModelsTest, NamedWrappersReachTheirLoadersAtUnitScale) {
    load("test_loader3d_assimp.so");
    load("test_loader3d_fbx.so");
    load("test_loader3d_gltf.so");
    // A scale left behind by an earlier load must not carry over.
    kernel.load_model_from_file(params, "w.fail", nullptr, nullptr, 9.0f);
    // The wrappers take different parameters, so each is wrapped in a function without any. The
    // loop can then run them all in the same way and compare loader, operation and options.
    struct Case {
        const char* loader;
        const char* operation;
        const char* options;
        std::function<Model*()> load;
    };
    // A load from memory has no file name, so the test loader goes by the bytes themselves: "ok"
    // makes it succeed.
    const unsigned char bytes[] = {'o', 'k'};
    const unsigned char second[] = {'b', 'i', 'n'};
    const Case cases[] = {
        {"Assimp", "load_from_file_v2", "(null)",
         [&] { return kernel.load_model_from_file_assimp(params, "a.ok", nullptr, nullptr); }},
        {"Assimp", "load_from_file_v2", "o1",
         [&] { return kernel.load_model_from_file_assimp_v2(params, "a.ok", nullptr, nullptr, "o1"); }},
        {"Assimp", "load_from_memory_v2", "o2",
         [&] { return kernel.load_model_from_memory_assimp_v1(params, bytes, 2, nullptr, nullptr, "o2"); }},
        {"FBX", "load_from_file_v2", "(null)",
         [&] { return kernel.load_model_from_file_fbx(params, "f.ok", nullptr, nullptr); }},
        {"FBX", "load_from_file_v2", "o3",
         [&] { return kernel.load_model_from_file_fbx_v2(params, "f.ok", nullptr, nullptr, "o3"); }},
        {"glTF", "load_from_memory_v3", "o4",
         [&] {
             // The glTF form is given its scale by the caller. The other forms in the table take
             // none and must set 1 themselves, or the 9 from the load above would still show in
             // the trace.
             return kernel.load_model_from_memory_gltf_v1(params, bytes, 2, nullptr, nullptr, "o4", second, 3,
                                                          "scene.bin", 1.0f);
         }},
    };
    for (const Case& c : cases) {
        log.clear();
        Model* model = c.load();
        ASSERT_NE(model, nullptr) << c.loader << " " << c.operation;
        model->release(nullptr, nullptr);
        const std::vector<LoaderCall> traced = calls();
        ASSERT_EQ(traced.size(), 1u) << c.loader;
        EXPECT_EQ(traced[0].loader, c.loader);
        EXPECT_EQ(traced[0].operation, c.operation) << c.loader;
        EXPECT_EQ(traced[0]["options"], c.options) << c.loader;
        EXPECT_EQ(traced[0]["scale"], "1") << c.loader << " " << c.operation;
    }
    // The wrappers refuse an empty name, null bytes and a size of zero just as the general forms
    // do.
    EXPECT_EQ(kernel.load_model_from_file_assimp(params, "", nullptr, nullptr), nullptr);
    EXPECT_EQ(kernel.load_model_from_memory_assimp_v1(params, nullptr, 2, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(kernel.load_model_from_memory_assimp_v1(params, bytes, 0, nullptr, nullptr, nullptr), nullptr);
}

// --- memory ----------------------------------------------------------------------------------------

TEST_F(KernelModelsTest, MemoryFormsHandTheBytesAndTheSecondBuffer) {
    load("test_loader3d.so");
    // Two bytes without a closing zero: the size passed along is what limits the read.
    const unsigned char ok[] = {'o', 'k'};
    const unsigned char second[] = {'b', 'u', 'f'};
    log.clear();
    Model* model = kernel.load_model_from_memory_v1("TestLoader", params, ok, 2, "m/", "r/", "opts", 3.0f);
    ASSERT_NE(model, nullptr);
    model->release(nullptr, nullptr);
    ASSERT_EQ(calls().size(), 1u);
    // The numbers are one apart: the kernel's v1 form calls the loader's load_from_memory_v2, and
    // its v2 form, which adds the second buffer, calls load_from_memory_v3.
    EXPECT_EQ(calls()[0].operation, "load_from_memory_v2");
    EXPECT_EQ(calls()[0]["what"], "ok");
    EXPECT_EQ(calls()[0]["scale"], "3");

    log.clear();
    model = kernel.load_model_from_memory_v2("TestLoader", params, ok, 2, nullptr, nullptr, "o", second, 3,
                                             "model.bin", 1.0f);
    ASSERT_NE(model, nullptr);
    model->release(nullptr, nullptr);
    // The loader traces this load in two lines, which loader_calls() has joined into one call;
    // that is why the second buffer and the options can be read from the same entry.
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].operation, "load_from_memory_v3");
    EXPECT_EQ(calls()[0]["second_name"], "model.bin");
    EXPECT_EQ(calls()[0]["second"], "buf");
    EXPECT_EQ(calls()[0]["options"], "o");

    log.clear();
    // Null bytes, a size of zero and an empty or null loader name are each refused before a loader
    // is asked, as the empty call list at the end shows.
    EXPECT_EQ(
        kernel.load_model_from_memory_v1("TestLoader", params, nullptr, 2, nullptr, nullptr, nullptr, 1),
        nullptr);
    EXPECT_EQ(kernel.load_model_from_memory_v1("TestLoader", params, ok, 0, nullptr, nullptr, nullptr, 1),
              nullptr);
    EXPECT_EQ(kernel.load_model_from_memory_v1("", params, ok, 2, nullptr, nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(kernel.load_model_from_memory_v2(nullptr, params, ok, 2, nullptr, nullptr, nullptr, second, 3,
                                               "b", 1),
              nullptr);
    EXPECT_TRUE(calls().empty());
}

// --- zip entries -------------------------------------------------------------------------------------

class KernelZipModelsTest : public KernelModelsTest {
protected:
    void SetUp() override {
        // The base part runs first, so the kernel is already stopped and free of plug-ins when the
        // archives are made.
        KernelModelsTest::SetUp();
        dir = test::make_temp_dir("kernel_models_zip");
        const std::filesystem::path ok = dir / "ok.txt", half = dir / "half.txt";
        // The unnamed stream is destroyed at the end of the statement, which closes the file, so
        // the text is on disk before the archive is built from it.
        std::ofstream(ok) << "ok";
        std::ofstream(half) << "half";
        archive = (dir / "models.zip").string();
        // A failure here ends SetUp, and gtest then skips the test body, so no test runs against
        // an archive that was not written.
        ASSERT_TRUE(
            test::python_zip(archive, {{"models/ok.mdl", ok, true}, {"models/half.mdl", half, false}}));
        corrupt = (dir / "corrupt.zip").string();
        // The file starts like a zip entry but goes on as plain text, so it can be opened as a
        // file and fails only when it is read as an archive.
        std::ofstream(corrupt) << "PK\x03\x04 not really an archive";
    }
    void TearDown() override {
        KernelModelsTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::string archive, corrupt;
};

TEST_F(KernelZipModelsTest, EntryIsHandedToTheNamedLoaderInMemory) {
    load("test_loader3d.so");
    load("test_loader3d_assimp.so");
    load("test_loader3d_gltf.so");
    log.clear();
    Model* model = kernel.load_model_from_file_v3("TestLoader", params, archive.c_str(), "models/ok.mdl",
                                                  "m/", "r/", "opt", 2.0f);
    ASSERT_NE(model, nullptr);
    model->release(nullptr, nullptr);
    ASSERT_EQ(calls().size(), 1u);
    // The kernel unpacks the entry itself and passes on the bytes, so the loader is called through
    // its memory form and needs to know nothing about zip files.
    EXPECT_EQ(calls()[0].operation, "load_from_memory_v2");
    EXPECT_EQ(calls()[0]["what"], "ok") << "the entry's bytes, deflated by zipfile";
    EXPECT_EQ(calls()[0]["scale"], "2");

    log.clear();
    EXPECT_EQ(kernel.load_model_from_file_v3("TestLoader", params, archive.c_str(), "models/half.mdl",
                                             nullptr, nullptr, nullptr, 1.0f),
              nullptr);
    // The entry was extracted and the loader was asked once; it is the loader that failed, and the
    // material it had attached must be gone with the model.
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_EQ(MaterialMgr::get()->get_material("test_loader_half"), nullptr);

    // The plus sign turns each lambda into a plain function pointer. Both then have one type,
    // which the braced list needs, since two lambdas never share a type.
    for (auto form :
         {+[](Kernel&k, const MeshDataVertexAttribsAllocParams&p, const char*zip) {
              return k.load_model_from_file_assimp_v3(p, zip, "models/ok.mdl", nullptr, nullptr, nullptr);
          },
          +[](Kernel&k, const MeshDataVertexAttribsAllocParams&p, const char*zip) {
              return k.load_model_from_file_gltf_v2(p, zip, "models/ok.mdl", nullptr, nullptr, nullptr, 1.0f);
          }}) {
        log.clear();
        Model* m = form(kernel, params, archive.c_str());
        ASSERT_NE(m, nullptr);
        m->release(nullptr, nullptr);
        ASSERT_EQ(calls().size(), 1u);
        // TestLoader was loaded first and would have taken the entry if the wrappers had simply
        // asked each loader in turn, so another name here shows that they pick their own.
        EXPECT_NE(calls()[0].loader, "TestLoader");
    }
}

TEST_F(KernelZipModelsTest, MissingOrUnreadableEntriesLogAndTryNothing) {
    load("test_loader3d.so");
    struct Case {
        std::string zip;
        const char* entry;
    };
    // Three ways to fail: a good archive without that entry, a file that is no real archive, and a
    // file that does not exist. All must log the same message, with the entry and the archive
    // named.
    const Case cases[] = {
        {archive, "models/none.mdl"}, {corrupt, "models/ok.mdl"}, {(dir / "absent.zip").string(), "a"}};
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(kernel.load_model_from_file_v3("TestLoader", params, c.zip.c_str(), c.entry, nullptr,
                                                 nullptr, nullptr, 1.0f),
                  nullptr);
        EXPECT_EQ(lines_with("*** unable to extract model (" + std::string(c.entry) + ") from zip file (" +
                             c.zip + ")"),
                  1)
            << c.zip;
        EXPECT_TRUE(calls().empty());
    }
    // An empty entry name, a null archive and an empty loader name are refused as well, though the
    // other arguments would lead to a successful load.
    EXPECT_EQ(kernel.load_model_from_file_v3("TestLoader", params, archive.c_str(), "", nullptr, nullptr,
                                             nullptr, 1),
              nullptr);
    EXPECT_EQ(kernel.load_model_from_file_v3("TestLoader", params, nullptr, "models/ok.mdl", nullptr, nullptr,
                                             nullptr, 1),
              nullptr);
    EXPECT_EQ(kernel.load_model_from_file_v3("", params, archive.c_str(), "models/ok.mdl", nullptr, nullptr,
                                             nullptr, 1),
              nullptr);
}

// --- built-in loaders, scenes, extensions ----------------------------------------------------------------

TEST_F(KernelModelsTest, BuiltInFormsAnswerNullWithoutBuiltInLoaders) {
    // Started on purpose, so that the null answers below cannot be put down to a kernel that is
    // not running.
    ASSERT_TRUE(kernel.start());
    load("test_loader3d.so");
    log.clear();
    EXPECT_EQ(kernel.load_model_from_file_gltf(params, "x.ok", nullptr, nullptr, nullptr, 1.0f), nullptr);
    EXPECT_EQ(kernel.load_model_from_file_lib3ds(params, "x.ok", nullptr, nullptr), nullptr);
    EXPECT_EQ(kernel.load_model_from_file_stl(params, "x.ok", nullptr, nullptr), nullptr);
    EXPECT_EQ(kernel.load_model_from_file_obj(params, "x.ok", nullptr, nullptr), nullptr);
    // The OBJ form depends on this setting, so it is tried under both names. The kernel is shared
    // between tests, and the setting is therefore put to ObjLoaderV1 afterwards.
    kernel.set_current_3d_obj_loader_name("ObjLoaderV2");
    EXPECT_EQ(kernel.load_model_from_file_obj(params, "x.ok", nullptr, nullptr), nullptr);
    kernel.set_current_3d_obj_loader_name("ObjLoaderV1");
    Scene scene;
    EXPECT_FALSE(kernel.load_scene_from_file_lib3ds_v1(&scene, "x.ok", nullptr, nullptr));
    EXPECT_TRUE(calls().empty()) << "a loader plug-in is no built-in";
}

TEST_F(KernelModelsTest, SceneLoadsGoToTheFbxLoaderWithAllParts) {
    Scene scene;
    EXPECT_FALSE(kernel.load_scene_from_file_fbx_v1(&scene, "s.ok", nullptr, nullptr)) << "no FBX loader";
    load("test_loader3d.so");
    load("test_loader3d_fbx.so");
    log.clear();
    EXPECT_TRUE(kernel.load_scene_from_file_fbx_v1(&scene, "s.ok", "m/", "r/"));
    EXPECT_FALSE(kernel.load_scene_from_file_fbx_v1(&scene, "s.fail", nullptr, nullptr));
    EXPECT_FALSE(kernel.load_scene_from_file_fbx_v1(nullptr, "s.ok", nullptr, nullptr));
    EXPECT_FALSE(kernel.load_scene_from_file_fbx_v1(&scene, nullptr, nullptr, nullptr));
    // The parts text has spaces: read from the whole line.
    const std::vector<std::string> lines = log.lines();
    // Searching backwards from position 0 can match only at the start of the line, so a line that
    // merely mentions the call further on is not taken.
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("[FBX] load_scene_from_file", 0) == 0;
    });
    // Has to stop the test on failure, because the next check reads through the iterator.
    ASSERT_NE(first, lines.end());
    EXPECT_NE(first->find("file=s.ok parts=material + mesh + camera model_dir=m/ resource_dir=r/"),
              std::string::npos)
        << *first;
    // Two calls for four loads: s.ok and s.fail reached the loader, while the null scene and the
    // null file name were refused before it.
    EXPECT_EQ(calls().size(), 2u);
}

TEST_F(KernelModelsTest, ExtensionSupportIsAskedOfTheNamedLoaders) {
    // Loaded to show that the name alone is not enough: the plug-in exists under the name asked
    // for below, but as it is no loader the answer is false.
    load("test_plugin_full.so");
    load("test_loader3d.so");
    EXPECT_TRUE(kernel.loader3d_is_extension_supported("TestLoader", ".tst"));
    EXPECT_FALSE(kernel.loader3d_is_extension_supported("TestLoader", ".obj"));
    EXPECT_FALSE(kernel.loader3d_is_extension_supported("test_full", ".tst")) << "not a loader";
    // No loader of that name is loaded in this test, and an unknown name gives false just as a
    // null name or a null extension does.
    EXPECT_FALSE(kernel.loader3d_is_extension_supported("Assimp", ".tst"));
    EXPECT_FALSE(kernel.loader3d_is_extension_supported(nullptr, ".tst"));
    EXPECT_FALSE(kernel.loader3d_is_extension_supported("TestLoader", nullptr));
}

} // namespace
