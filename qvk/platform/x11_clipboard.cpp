/*
 * Callers never talk to the X server themselves: they leave a text or a read request under a
 * mutex, raise a serial number, write a byte to a pipe and wait on a condition variable. One
 * thread, started with the first successful connection, polls that pipe and the X socket, carries
 * out the newest request and publishes its serial as done. The same loop answers other clients'
 * selection requests and moves long texts both ways, one chunk per property event. Once that
 * thread runs, only it makes Xlib calls on the connection until it has been joined.
 */
#include "qvk/platform/x11_clipboard.h"

#include "qvk/platform/clock.h"
#include "qvk/platform/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qvk::platform {

namespace {

// A peer may offer any amount; texts beyond this are refused rather than
// filling memory.
constexpr std::size_t max_text_bytes = 256u << 20;
// Larger texts go out in INCR chunks of this size.
constexpr std::size_t chunk_bytes = 64u << 10;
// A transfer with no progress for this long is dropped (the peer went away).
constexpr std::uint64_t stale_ms = 5000;

// Atoms are numbered by the server, so they are interned once per connection, before the thread
// starts, and only read afterwards.
struct Atoms {
    Atom clipboard = None;
    Atom targets = None;
    Atom utf8 = None;
    Atom incr = None;
    Atom property = None; // where conversions for us land
};

// One INCR transfer we are sending to a requestor.
struct Outgoing {
    // The transfer keeps its own copy of the text, so a later set cannot change the content
    // halfway through. The requestor and property pair is the key by which property events find
    // their transfer.
    Window requestor = None;
    Atom property = None;
    Atom target = None;
    std::string data;
    std::size_t offset = 0;
    std::uint64_t touched_ms = 0;
};

// The conversion we asked the owner for.
struct Incoming {
    // A target of None means no read is in progress. The serial ties the answer to the caller that
    // asked, so an answer to an abandoned request can be told apart from the current one.
    std::uint64_t serial = 0;
    Atom target = None;
    bool incremental = false;
    std::string data;
    std::uint64_t touched_ms = 0;
};

class ClipboardThread {
public:
    // The instance is built on first use and destroyed at normal process exit, where its
    // destructor stops the thread.
    static ClipboardThread& get() {
        static ClipboardThread instance;
        return instance;
    }

    bool connect() {
        std::lock_guard<std::mutex> hold(lock_);
        if (display_ != nullptr) return true;
        return open_locked();
    }

    // There is one slot for the pending text, so when several callers set before the thread looks,
    // the last text wins and all their serials are acknowledged together. The wait releases the
    // lock, which the thread needs to take the command. A false after the one second wait does not
    // withdraw the text: the thread may still publish it later.
    bool set(const std::string& text) {
        std::unique_lock<std::mutex> hold(lock_);
        if (display_ == nullptr && !open_locked()) return false;
        pending_text_ = text;
        const std::uint64_t serial = ++set_serial_;
        wake();
        changed_.wait_for(hold, std::chrono::seconds(1), [&] { return set_done_ >= serial; });
        return set_done_ >= serial && set_result_;
    }

    bool get_text(std::string* text, std::uint32_t timeout_ms) {
        std::unique_lock<std::mutex> hold(lock_);
        if (display_ == nullptr && !open_locked()) return false;
        const std::uint64_t serial = ++get_serial_;
        wake();
        // The wait also ends when a newer read has finished. With serials 4 and 5 pending, only 5
        // is answered; the caller holding 4 wakes, sees that the finished serial is not its own
        // and returns false instead of taking the other caller's result.
        changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return get_done_ >= serial; });
        if (get_done_ != serial || !get_ok_) return false;
        *text = std::move(get_result_);
        return true;
    }

    // The lock must be released before the join, because the thread takes it to see the stop flag.
    // The display and the pipe are closed only after the join, since the thread uses both until it
    // returns.
    ~ClipboardThread() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
            wake();
        }
        if (thread_.joinable()) thread_.join();
        if (display_ != nullptr) XCloseDisplay(display_);
        for (int fd : wake_pipe_)
            if (fd >= 0) close(fd);
    }

private:
    ClipboardThread() = default;

    // The caller holds the lock. A display pointer that is not null means fully open, so it is
    // stored only after the pipe, atoms and window exist, and the thread, which reads them all,
    // starts last. A failure before that leaves the pointer null, and the next call tries again.
    bool open_locked() {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) return false;
        // The pipe must not block at either end: the thread reads until it is empty, and a caller
        // writing to a full pipe while holding the lock must not stall. A lost byte does no harm
        // there, as a full pipe already wakes the thread.
        if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
            XCloseDisplay(display);
            return false;
        }
        atoms_.clipboard = XInternAtom(display, "CLIPBOARD", False);
        atoms_.targets = XInternAtom(display, "TARGETS", False);
        atoms_.utf8 = XInternAtom(display, "UTF8_STRING", False);
        atoms_.incr = XInternAtom(display, "INCR", False);
        atoms_.property = XInternAtom(display, "QVK_CLIPBOARD", False);
        XSetWindowAttributes attributes{};
        // Incoming chunks are announced only as property changes on this window, so without this
        // mask an INCR read would never advance. The window is never mapped; it serves as
        // selection owner and as the place where conversions land.
        attributes.event_mask = PropertyChangeMask;
        window_ = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent,
                                InputOnly, CopyFromParent, CWEventMask, &attributes);
        XFlush(display);
        display_ = display;
        thread_ = std::thread([this] { run(); });
        return true;
    }

    void wake() {
        const char byte = 1;
        if (wake_pipe_[1] >= 0) [[maybe_unused]]
            ssize_t ignored = write(wake_pipe_[1], &byte, 1);
    }

    // --- the thread ---------------------------------------------------------------

    void run() {
        pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        for (;;) {
            // The 50 ms limit lets stale transfers be dropped even when neither the socket nor the
            // pipe has anything to read.
            poll(fds, 2, 50);
            char drain[64];
            // The pipe is emptied before the commands are read. A request posted after this point
            // leaves its byte in the pipe and ends the next poll at once; in the opposite order
            // its byte could be swallowed and the request would wait for the timeout.
            while (read(wake_pipe_[0], drain, sizeof drain) > 0) {
            }
            if (!take_commands()) return;
            // Replies read during a round trip can bring events into Xlib's own queue, where poll
            // does not see them. The queue is therefore emptied on each turn, whichever descriptor
            // woke the loop.
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                dispatch(event);
            }
            drop_stale();
            XFlush(display_);
        }
    }

    bool take_commands() {
        std::unique_lock<std::mutex> hold(lock_);
        if (stop_) return false;
        if (set_done_ < set_serial_) {
            owned_text_ = std::move(pending_text_);
            XSetSelectionOwner(display_, atoms_.clipboard, window_, CurrentTime);
            // XSetSelectionOwner reports no result, so the server is asked who the owner is now.
            // This round trip decides what the waiting caller gets back.
            owner_ = XGetSelectionOwner(display_, atoms_.clipboard) == window_;
            set_result_ = owner_;
            set_done_ = set_serial_;
            changed_.notify_all();
        }
        // Only the newest read is started, and it replaces one still in progress. The lock is
        // released first because start_reading and finish take it themselves and the mutex is not
        // recursive.
        if (incoming_.serial < get_serial_) {
            incoming_ = Incoming{get_serial_, atoms_.utf8, false, {}, clock_monotonic_ms()};
            hold.unlock();
            start_reading();
        }
        return true;
    }

    // Asking the server who owns the clipboard also settles a change of owner
    // whose SelectionClear is still on its way to us.
    void start_reading() {
        const Window owner = XGetSelectionOwner(display_, atoms_.clipboard);
        // Without an owner no SelectionNotify with text could follow, so the caller is answered at
        // once instead of waiting out its timeout. When the owner is our own window, the stored
        // text is copied directly, with no conversion through the server.
        if (owner == None) return finish(false);
        if (owner != window_) return request(atoms_.utf8);
        {
            std::lock_guard<std::mutex> hold(lock_);
            incoming_.data = owned_text_;
        }
        finish(true);
    }

    void request(Atom target) {
        // Removing the property first keeps data left by an abandoned conversion from being taken
        // for the new answer. The delete event this may cause on our own window is ignored by
        // receive_chunk, which accepts new values only.
        XDeleteProperty(display_, window_, atoms_.property);
        XConvertSelection(display_, atoms_.clipboard, target, atoms_.property, window_, CurrentTime);
    }

    // Ends the current read and wakes the callers. If a newer request has arrived meanwhile, the
    // result is discarded and nobody is woken; take_commands starts the newer one on the next
    // turn. Clearing the target marks the read as over on both paths.
    void finish(bool ok) {
        std::lock_guard<std::mutex> hold(lock_);
        if (incoming_.serial == 0 || incoming_.serial != get_serial_) {
            incoming_.target = None; // an answer nobody waits for any more
            return;
        }
        get_ok_ = ok;
        get_result_ = ok ? std::move(incoming_.data) : std::string();
        get_done_ = incoming_.serial;
        incoming_.target = None;
        changed_.notify_all();
    }

    void dispatch(const XEvent& event) {
        switch (event.type) {
        case SelectionRequest:
            serve(event.xselectionrequest);
            break;
        case SelectionClear:
            if (event.xselectionclear.selection == atoms_.clipboard) {
                std::lock_guard<std::mutex> hold(lock_);
                // The text is kept, but serve refuses requests while this flag is false.
                owner_ = false;
            }
            break;
        case SelectionNotify:
            received(event.xselection);
            break;
        case PropertyNotify:
            property_changed(event.xproperty);
            break;
        default:
            break;
        }
    }

    // Reads a whole property and deletes it. False when it is missing or too long.
    bool read_property(Window window, Atom property, Atom* type, std::string* data) {
        long offset = 0;
        for (;;) {
            Atom actual = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* bytes = nullptr;
            // Offset and length count units of four bytes, so one call fetches at most 16384
            // units, which is 65536 bytes. The property is not deleted by the call itself, because
            // with INCR a deletion tells the owner to go on, and that must wait until everything
            // has been read.
            if (XGetWindowProperty(display_, window, property, offset, static_cast<long>(chunk_bytes / 4),
                                   False, AnyPropertyType, &actual, &format, &count, &after,
                                   &bytes) != Success)
                return false;
            if (actual == None) {
                if (bytes != nullptr) XFree(bytes);
                return false;
            }
            // Xlib hands out 32-bit items as an array of long, which takes eight bytes per item on
            // 64-bit Linux. The offset further down still advances by the size on the server, four
            // bytes per item.
            const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
            const std::size_t size = count * unit;
            // The bytes still unread count too, so a property that is too long is refused on its
            // first piece. Items that are not 8 bits wide, such as the size in an INCR property,
            // are measured but not stored; only their type reaches the caller.
            const bool fits = data->size() + size + after <= max_text_bytes;
            if (fits && format == 8) data->append(reinterpret_cast<const char*>(bytes), size);
            if (bytes != nullptr) XFree(bytes);
            *type = actual;
            if (!fits) return false;
            if (after == 0) break;
            offset += static_cast<long>(count * static_cast<unsigned long>(format) / 32);
        }
        XDeleteProperty(display_, window, property);
        return true;
    }

    void received(const XSelectionEvent& event) {
        if (event.requestor != window_ || event.selection != atoms_.clipboard || incoming_.target == None)
            return;
        if (event.property == None) {
            // Older owners offer STRING only.
            if (incoming_.target == atoms_.utf8) {
                // The target records which attempt is running, so a refusal of STRING as well
                // falls through to the failure below instead of asking again.
                incoming_.target = XA_STRING;
                request(XA_STRING);
                return;
            }
            finish(false);
            return;
        }
        Atom type = None;
        std::string data;
        if (!read_property(window_, event.property, &type, &data)) return finish(false);
        if (type == atoms_.incr) {
            incoming_.incremental = true;
            incoming_.touched_ms = clock_monotonic_ms();
            return; // the deletion above asked the owner for the first chunk
        }
        incoming_.data = std::move(data);
        // An owner may answer with a type other than the one asked for; only the two text types
        // count as success.
        finish(type == atoms_.utf8 || type == XA_STRING);
    }

    void property_changed(const XPropertyEvent& event) {
        if (event.window == window_) return receive_chunk(event);
        if (event.state != PropertyDelete) return;
        auto it = std::find_if(outgoing_.begin(), outgoing_.end(), [&](const Outgoing& out) {
            return out.requestor == event.window && out.property == event.atom;
        });
        if (it == outgoing_.end()) return;
        // Each deletion by the requestor asks for the next piece, beginning with its deletion of
        // the INCR property. A text of 150000 bytes goes out as 65536, 65536, 18928 and finally 0
        // bytes; the empty piece tells the requestor that the text is complete, and the transfer
        // is then erased.
        const std::size_t size = std::min(chunk_bytes, it->data.size() - it->offset);
        // The requestor belongs to another client and may be gone by now. The trap turns the
        // resulting X error into a dropped transfer.
        x11_error_trap_begin(display_);
        XChangeProperty(display_, it->requestor, it->property, it->target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(it->data.data() + it->offset),
                        static_cast<int>(size));
        // The empty chunk that ends the transfer has gone out.
        if (size == 0) XSelectInput(display_, it->requestor, NoEventMask);
        const bool failed = x11_error_trap_end(display_);
        it->offset += size;
        it->touched_ms = clock_monotonic_ms();
        if (failed || size == 0) outgoing_.erase(it);
    }

    void receive_chunk(const XPropertyEvent& event) {
        // The INCR property itself also raises a new-value event on this window, but before the
        // SelectionNotify that sets the incremental flag, so it is not mistaken for a chunk.
        if (event.atom != atoms_.property || event.state != PropertyNewValue || !incoming_.incremental)
            return;
        Atom type = None;
        std::string chunk;
        if (!read_property(window_, atoms_.property, &type, &chunk)) return finish(false);
        incoming_.touched_ms = clock_monotonic_ms();
        if (chunk.empty()) return finish(true);
        // read_property limits a single property only; the sum over all chunks has to be checked
        // here.
        if (incoming_.data.size() + chunk.size() > max_text_bytes) return finish(false);
        incoming_.data += chunk;
    }

    void serve(const XSelectionRequestEvent& request) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = display_;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        // None tells the requestor that the conversion was refused. It stays so when we do not own
        // the clipboard or the target is not one of the three offered.
        reply.property = None;
        // Clients from before ICCCM 2 name no property: the target is used.
        const Atom property = request.property != None ? request.property : request.target;
        std::string text;
        bool owner = false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            owner = owner_ && request.selection == atoms_.clipboard;
            if (owner) text = owned_text_;
        }
        x11_error_trap_begin(display_);
        if (owner && request.target == atoms_.targets) {
            const Atom offered[] = {atoms_.targets, atoms_.utf8, XA_STRING};
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 3);
            reply.property = property;
        } else if (owner && (request.target == atoms_.utf8 || request.target == XA_STRING)) {
            reply.property = property;
            if (text.size() <= chunk_bytes) {
                XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
            } else {
                const long size = static_cast<long>(text.size());
                // Events are selected before the INCR property is written, so the requestor's
                // deletion of it, which starts the transfer, cannot be missed.
                XSelectInput(display_, request.requestor, PropertyChangeMask);
                XChangeProperty(display_, request.requestor, property, atoms_.incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                outgoing_.push_back(
                    {request.requestor, property, request.target, std::move(text), 0, clock_monotonic_ms()});
            }
        }
        // The reply goes out after the property is written, because the requestor reads the
        // property as soon as the notification arrives.
        XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        if (x11_error_trap_end(display_) && !outgoing_.empty() &&
            outgoing_.back().requestor == request.requestor && outgoing_.back().offset == 0)
            outgoing_.pop_back();
    }

    void drop_stale() {
        const std::uint64_t now = clock_monotonic_ms();
        // The times were taken earlier on this same thread, so the unsigned difference does not
        // wrap while the clock never runs backwards. A transfer idle for exactly 5000 ms stays,
        // one idle for 5001 ms goes.
        std::erase_if(outgoing_, [&](const Outgoing& out) { return now - out.touched_ms > stale_ms; });
        if (incoming_.target != None && now - incoming_.touched_ms > stale_ms) finish(false);
    }

    std::mutex lock_;
    std::condition_variable changed_;
    Display* display_ = nullptr;
    Window window_ = None;
    Atoms atoms_;
    int wake_pipe_[2] = {-1, -1};
    std::thread thread_;
    bool stop_ = false;

    // Shared with callers, under lock_.
    bool owner_ = false;
    std::string owned_text_;
    std::string pending_text_;
    std::uint64_t set_serial_ = 0, set_done_ = 0;
    bool set_result_ = false;
    std::uint64_t get_serial_ = 0, get_done_ = 0;
    bool get_ok_ = false;
    std::string get_result_;

    // The thread's own.
    Incoming incoming_;
    std::vector<Outgoing> outgoing_;
};

} // namespace

bool x11_clipboard_connected() {
    return ClipboardThread::get().connect();
}

bool x11_clipboard_set(const std::string& text) {
    return ClipboardThread::get().set(text);
}

bool x11_clipboard_get(std::string* text, std::uint32_t timeout_ms) {
    // Null is refused before the instance is touched, so such a call opens no connection and
    // starts no thread.
    if (text == nullptr) return false;
    return ClipboardThread::get().get_text(text, timeout_ms);
}

} // namespace qvk::platform
