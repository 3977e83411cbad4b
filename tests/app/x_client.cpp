// The tests' own X client. The drop is the drag source side of XDND version 5, as the
// freedesktop.org description gives it.
// The path goes into the URI as it is: give plain paths (no characters to escape).
#include "tests/app/x_client.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>

namespace {

// Plays a second X client next to the window under test: it drops a file on it, takes the keyboard
// focus away, or waits for a key to go up or down. Each of the three functions opens its own
// connection and closes it before returning. The drop is a fixed exchange: enter and position go
// out, a status must come back, then drop goes out and finished must come back. During both waits
// wait_for serves the file list to whoever requests the selection, and calls idle so that the
// caller can keep its own work going.
constexpr int XDND_VERSION = 5;
// Applies to each wait separately, so a drop with its two waits can take about ten seconds.
constexpr int WAIT_MS = 5000;

// xdnd_drop_file fills this by position, so the order here must match its list of XInternAtom
// calls.
struct Atoms {
    Atom aware, enter, position, status, drop, finished, selection, copy, uri_list;
};

// With an empty event mask the server sends the event to the client that created the target
// window. The flush is needed because Xlib otherwise keeps the request in its buffer.
void send_client(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &e);
    XFlush(d);
}

// Waits for an event that `wanted` takes, answering selection requests on the way.
template <typename Wanted>
bool wait_for(Display* d, const Atoms& a, const std::string& uri_list, const std::function<void()>& idle,
              Wanted wanted) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (std::chrono::steady_clock::now() < end) {
        // XPending does not block, and XNextEvent would on an empty queue, so the deadline and
        // idle keep their turn.
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == SelectionRequest && e.xselectionrequest.selection == a.selection) {
                const XSelectionRequestEvent& r = e.xselectionrequest;
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = r.requestor;
                reply.selection = r.selection;
                reply.target = r.target;
                reply.time = r.time;
                // None tells the requestor that the conversion was refused; it stays for any
                // target other than the URI list.
                reply.property = None;
                if (r.target == a.uri_list) {
                    // The data must be on the requestor's window before the notify event announces
                    // it.
                    XChangeProperty(d, r.requestor, r.property, a.uri_list, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(uri_list.data()),
                                    static_cast<int>(uri_list.size()));
                    reply.property = r.property;
                }
                XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
                XFlush(d);
            }
            if (wanted(e)) return true;
        }
        // Runs once per round, after the waiting events have been handled.
        idle();
        usleep(5000);
    }
    return false;
}

}  // namespace

// Returns an empty string on success, otherwise the reason for the failure.
std::string xdnd_drop_file(const std::string& display, unsigned long target, const std::string& path,
                           const std::function<void()>& idle) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return "cannot open the display";
    Atoms a{XInternAtom(d, "XdndAware", False),     XInternAtom(d, "XdndEnter", False),
            XInternAtom(d, "XdndPosition", False),  XInternAtom(d, "XdndStatus", False),
            XInternAtom(d, "XdndDrop", False),      XInternAtom(d, "XdndFinished", False),
            XInternAtom(d, "XdndSelection", False), XInternAtom(d, "XdndActionCopy", False),
            XInternAtom(d, "text/uri-list", False)};
    std::string error;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* version = nullptr;
    if (XGetWindowProperty(d, target, a.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &version) !=
            Success || count == 0) {
        error = "the window does not take drops (no XdndAware)";
    }
    // Xlib returns format 32 data as an array of long, even where long has 64 bits.
    const long target_version = count > 0 ? *reinterpret_cast<long*>(version) : 0;
    if (version != nullptr) XFree(version);
    if (!error.empty()) {
        XCloseDisplay(d);
        return error;
    }
    // Uses the lower of the two versions: a target with 3 gets 3, one with 6 gets 5.
    const long use_version = target_version < XDND_VERSION ? target_version : XDND_VERSION;
    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    // Taken before the first message, because the target may request the list as soon as it hears
    // of the drag.
    XSetSelectionOwner(d, a.selection, source, CurrentTime);
    int x = 0;
    int y = 0;
    Window child;
    // The position message carries root window coordinates, so a point just inside the target is
    // converted.
    XTranslateCoordinates(d, target, DefaultRootWindow(d), 20, 20, &x, &y, &child);
    const std::string uri_list = "file://" + path + "\r\n";
    const auto client_of = [&](Atom message) {
        // Captures by copy because the returned check outlives the parameter message.
        return [=](const XEvent& e) { return e.type == ClientMessage && e.xclient.message_type == message; };
    };

    // The version sits in the top byte, so 5 becomes 0x05000000. The clear lowest bit says that
    // the types are listed in the message itself.
    send_client(d, target, a.enter, static_cast<long>(source), use_version << 24, static_cast<long>(a.uri_list),
                None, None);
    // x goes in the upper 16 bits and y in the lower: 120 and 45 give 7864365.
    send_client(d, target, a.position, static_cast<long>(source), 0, (x << 16) | y, CurrentTime,
                static_cast<long>(a.copy));
    XEvent status{};
    if (!wait_for(d, a, uri_list, idle, [&](const XEvent& e) {
            if (!client_of(a.status)(e)) return false;
            // Keeps the event, since its lowest flag bit, tested below, says whether the target
            // accepts.
            status = e;
            return true;
        })) {
        error = "no XdndStatus from the window";
    } else if ((status.xclient.data.l[1] & 1) == 0) {
        error = "the window refused the drop";
    } else {
        send_client(d, target, a.drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
        if (!wait_for(d, a, uri_list, idle, client_of(a.finished))) error = "no XdndFinished from the window";
    }
    XDestroyWindow(d, source);
    XCloseDisplay(d);
    return error;
}

bool x_focus_nothing(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return false;
    XSetInputFocus(d, None, RevertToNone, CurrentTime);
    // Waits until the server has processed the request, so the focus is gone when the function
    // returns.
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

bool x_wait_for_key(const std::string& display, const char* keysym, bool down) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return false;
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym));
    bool reached = false;
    // Polls up to 200 times, 10 ms apart, about two seconds. A key name without a key code gives
    // 0, which skips the loop and returns false.
    for (int i = 0; i < 200 && code != 0 && !reached; ++i) {
        char keys[32];
        XQueryKeymap(d, keys);
        // The map has one bit per key code: code 38 is bit 6 of byte 4.
        reached = (((keys[code / 8] >> (code % 8)) & 1) != 0) == down;
        if (!reached) usleep(10000);
    }
    XCloseDisplay(d);
    return reached;
}
