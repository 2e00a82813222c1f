#include "platform/host/clipboard_x11.h"
#include "platform/host/x11_lost.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/clipboard_x11_testing.h"
#include "platform/host/cp1252.h"

// Last: Xlibint.h (for the per-connection error hook) defines min and max.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

using Clock = std::chrono::steady_clock;

// A read gives up after this long without any progress from the owner.
constexpr int kReadQuietMs = 2000;
// An outgoing INCR transfer the requestor stops taking is dropped after this.
constexpr int kTransferQuietMs = 10000;
// Outgoing INCR transfers served at once; further large requests are refused.
constexpr size_t kMaxTransfers = 16;
// Largest INCR chunk written at a time.
constexpr long kChunkBytes = 256 * 1024;
// Longs asked for per XGetWindowProperty call while reading.
constexpr long kReadLongs = 1 << 20;
// Times a copy tries to take the clipboard while other clients keep
// taking it with later times in between.
constexpr int kTakeAttempts = 8;

// Called at the steps of taking the clipboard (tests only).
using TakeStepHook = void (*)(int32_t step);
std::atomic<TakeStepHook> g_takeStepHook{nullptr};

// What this program offers: the CP1252 text, its UTF-8 and Latin-1 forms.
struct Offer {
  std::string cp1252;
  std::string utf8;
  std::string latin1;
};

// An INCR transfer under way to one requestor.
struct Transfer {
  Window requestor;
  Atom property;
  Atom type;
  std::shared_ptr<const Offer> offer;
  const std::string* data;
  size_t offset;
  Clock::time_point last;
};

struct Atoms {
  Atom clipboard, targets, utf8, text, incr, timestamp, multiple, transfer, stamp;
};

// Requests the owner made about a requestor's window, by serial: the first
// and the last (~0 while they are still being made).
struct AboutRequestor {
  unsigned long first;
  unsigned long last;
  Window requestor;
};

// Protocol errors on the clipboard's own connections end in the
// connection's own hook (Xlib's per-display conversion of wire errors), so
// the process-wide error handler, which SDL and other X users in the
// process rely on, is never swapped, from this thread or any other. One of
// them is a race the protocol allows: a requestor that destroyed its
// window before the answer, or the next chunk, reached it (nothing was lost
// that the window would have read); those are only counted. Every other
// error is told as the process's handler tells it.
std::atomic<uint64_t> g_trappedErrors{0};

Bool TrapError(Display* d, XErrorEvent* error, xError*);

// Installs the hook for every error code on a connection just opened,
// before any other thread uses it.
void TrapErrorsOf(Display* d) {
  for (int code = 1; code < 256; ++code) XESetWireToError(d, code, TrapError);
}

Atoms InternAtoms(Display* d) {
  Atoms a;
  a.clipboard = XInternAtom(d, "CLIPBOARD", False);
  a.targets = XInternAtom(d, "TARGETS", False);
  a.utf8 = XInternAtom(d, "UTF8_STRING", False);
  a.text = XInternAtom(d, "TEXT", False);
  a.incr = XInternAtom(d, "INCR", False);
  a.timestamp = XInternAtom(d, "TIMESTAMP", False);
  a.multiple = XInternAtom(d, "MULTIPLE", False);
  a.transfer = XInternAtom(d, "ORVEX_CLIPBOARD", False);
  a.stamp = XInternAtom(d, "ORVEX_CLIPBOARD_TIME", False);
  return a;
}

Window HiddenWindow(Display* d, long events) {
  XSetWindowAttributes attributes{};
  attributes.event_mask = events;
  return XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                       CWEventMask, &attributes);
}

// The owner side: its connection, window and worker thread. The display is
// used by the worker and by Clipboard_SetText, always under the mutex.
struct Owner {
  Display* display = nullptr;
  Window window = 0;
  Atoms atoms{};
  size_t maxBytes = 0;  // largest property written in one request
  std::mutex mutex;
  std::shared_ptr<const Offer> offer;  // null when we do not own the clipboard
  Time ownedSince = CurrentTime;       // the server time ownership was taken at
  std::vector<Transfer> transfers;
  // The runs of requests about requestors' windows whose errors may not
  // have come back yet.
  std::vector<AboutRequestor> aboutRequestors;
  std::thread worker;
  int wake[2] = {-1, -1};
  std::atomic<bool> stop{false};
};

// A window the reader read through until it gave a transfer up: the owner
// may still answer into it or write its next chunks there.
struct Retired {
  Window window;
  Clock::time_point last;
};

struct Reader {
  Display* display = nullptr;
  Window window = 0;
  Atoms atoms{};
  std::vector<Retired> retired;
};

Owner* g_owner = nullptr;
Reader* g_reader = nullptr;

// A BadWindow about the requestor that one of the owner's requests about
// it named: the requestor's window went before the server took it. The
// owner's connection is used under its mutex only, so its runs are read
// here under the lock the erring call holds.
bool RequestorGone(Display* d, const XErrorEvent& error) {
  if (!g_owner || g_owner->display != d || error.error_code != BadWindow) return false;
  for (const AboutRequestor& run : g_owner->aboutRequestors) {
    if (error.serial >= run.first && error.serial <= run.last && error.resourceid == run.requestor) return true;
  }
  return false;
}

Bool TrapError(Display* d, XErrorEvent* error, xError*) {
  if (RequestorGone(d, *error)) {
    g_trappedErrors.fetch_add(1, std::memory_order_relaxed);
  } else {
    OsX11_TellProtocolError(d, error->error_code, error->request_code, error->resourceid);
  }
  return False;  // handled: the process's error handler is not called
}

// Marks the requests made while it lives as requests about the requestor's
// window (the mutex is held).
class RequestsAbout {
 public:
  RequestsAbout(Owner& o, Window requestor) : o_(o), index_(o.aboutRequestors.size()) {
    o.aboutRequestors.push_back(AboutRequestor{NextRequest(o.display), ~0ul, requestor});
  }
  ~RequestsAbout() { o_.aboutRequestors[index_].last = NextRequest(o_.display) - 1; }
  RequestsAbout(const RequestsAbout&) = delete;
  RequestsAbout& operator=(const RequestsAbout&) = delete;

 private:
  Owner& o_;
  size_t index_;
};

// Forgets the runs whose errors would have come back by now: the server's
// answers and events after them have been read (the mutex is held).
void ForgetAnsweredRuns(Owner& o) {
  const unsigned long read = LastKnownRequestProcessed(o.display);
  o.aboutRequestors.erase(std::remove_if(o.aboutRequestors.begin(), o.aboutRequestors.end(),
                                         [&](const AboutRequestor& run) { return run.last < read; }),
                          o.aboutRequestors.end());
}

void Refuse(Display* d, const XSelectionRequestEvent& request) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = d;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = None;
  reply.xselection.time = request.time;
  XSendEvent(d, request.requestor, False, NoEventMask, &reply);
}

void Answer(Display* d, const XSelectionRequestEvent& request, Atom property) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = d;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = property;
  reply.xselection.time = request.time;
  XSendEvent(d, request.requestor, False, NoEventMask, &reply);
}

// Answers one SelectionRequest; the mutex is held.
void ServeRequest(Owner& o, const XSelectionRequestEvent& request) {
  const RequestsAbout about(o, request.requestor);
  Display* d = o.display;
  const Atoms& a = o.atoms;
  // Obsolete requestors name no property: the target stands for it.
  const Atom property = request.property != None ? request.property : request.target;
  if (request.selection != a.clipboard || request.owner != o.window || !o.offer ||
      request.target == a.multiple) {
    Refuse(d, request);
    return;
  }
  if (request.target == a.targets) {
    const Atom targets[] = {a.targets, a.timestamp, a.utf8, a.text, XA_STRING};
    XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets), int(sizeof targets / sizeof targets[0]));
    Answer(d, request, property);
    return;
  }
  if (request.target == a.timestamp) {
    const long stamp = long(o.ownedSince);
    XChangeProperty(d, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&stamp), 1);
    Answer(d, request, property);
    return;
  }
  const std::string* data;
  Atom type;
  if (request.target == a.utf8 || request.target == a.text) {
    data = &o.offer->utf8;
    type = a.utf8;
  } else if (request.target == XA_STRING) {
    data = &o.offer->latin1;
    type = XA_STRING;
  } else {
    Refuse(d, request);
    return;
  }
  if (data->size() <= o.maxBytes) {
    XChangeProperty(d, request.requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data->data()), int(data->size()));
    Answer(d, request, property);
    return;
  }
  if (o.transfers.size() >= kMaxTransfers) {
    Refuse(d, request);
    return;
  }
  // Too large for one request: announce an INCR transfer and send chunks
  // each time the requestor deletes the property.
  XSelectInput(d, request.requestor, PropertyChangeMask | StructureNotifyMask);
  const long size = long(data->size() > 0x7FFFFFFF ? 0x7FFFFFFF : data->size());
  XChangeProperty(d, request.requestor, property, a.incr, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&size), 1);
  Answer(d, request, property);
  o.transfers.push_back(Transfer{request.requestor, property, type, o.offer, data, 0, Clock::now()});
}

// The requestor deleted a property: the next chunk of its transfer, if any.
void ContinueTransfer(Owner& o, const XPropertyEvent& event) {
  if (event.state != PropertyDelete) return;
  for (size_t i = 0; i < o.transfers.size(); ++i) {
    Transfer& t = o.transfers[i];
    if (t.requestor != event.window || t.property != event.atom) continue;
    const RequestsAbout about(o, t.requestor);
    const size_t left = t.data->size() - t.offset;
    const size_t chunk = left < size_t(kChunkBytes) ? left : size_t(kChunkBytes);
    XChangeProperty(o.display, t.requestor, t.property, t.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data->data() + t.offset), int(chunk));
    t.offset += chunk;
    t.last = Clock::now();
    // The empty chunk written last ends the transfer.
    if (chunk == 0) {
      XSelectInput(o.display, t.requestor, NoEventMask);
      o.transfers.erase(o.transfers.begin() + long(i));
    }
    return;
  }
}

void DropTransfersOf(Owner& o, Window window) {
  for (size_t i = o.transfers.size(); i-- > 0;) {
    if (o.transfers[i].requestor == window) o.transfers.erase(o.transfers.begin() + long(i));
  }
}

void DropStaleTransfers(Owner& o) {
  const auto now = Clock::now();
  for (size_t i = o.transfers.size(); i-- > 0;) {
    if (now - o.transfers[i].last > std::chrono::milliseconds(kTransferQuietMs)) {
      const RequestsAbout about(o, o.transfers[i].requestor);
      XSelectInput(o.display, o.transfers[i].requestor, NoEventMask);
      o.transfers.erase(o.transfers.begin() + long(i));
    }
  }
}

void HandleOwnerEvent(Owner& o, XEvent& event) {
  switch (event.type) {
    case SelectionRequest:
      ServeRequest(o, event.xselectionrequest);
      break;
    case SelectionClear:
      // A clear that was under way when we took the clipboard again is
      // stale: the server says who owns it now.
      if (event.xselectionclear.selection == o.atoms.clipboard &&
          XGetSelectionOwner(o.display, o.atoms.clipboard) != o.window) {
        o.offer.reset();
      }
      break;
    case PropertyNotify:
      ContinueTransfer(o, event.xproperty);
      break;
    case DestroyNotify:
      DropTransfersOf(o, event.xdestroywindow.window);
      break;
    default:
      break;
  }
}

void OwnerLoop(Owner* o) {
  while (!o->stop.load()) {
    {
      std::lock_guard<std::mutex> lock(o->mutex);
      while (XPending(o->display) > 0) {
        XEvent event;
        XNextEvent(o->display, &event);
        HandleOwnerEvent(*o, event);
      }
      DropStaleTransfers(*o);
      XFlush(o->display);
      ForgetAnsweredRuns(*o);
    }
    pollfd fds[2] = {{ConnectionNumber(o->display), POLLIN, 0}, {o->wake[0], POLLIN, 0}};
    poll(fds, 2, 1000);
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(o->wake[0], drain, sizeof drain) > 0) {
      }
    }
  }
}

void Wake(Owner& o) {
  const char byte = 1;
  if (write(o.wake[1], &byte, 1) < 0) {
    // The pipe is full: the worker is already due to wake.
  }
}

Bool IsStampEvent(Display*, XEvent* event, XPointer arg) {
  const Owner* o = reinterpret_cast<const Owner*>(arg);
  return event->type == PropertyNotify && event->xproperty.window == o->window &&
         event->xproperty.atom == o->atoms.stamp;
}

// The server's time now, for taking the clipboard: an append of nothing to
// a property of the owner window changes no data, yet the server reports
// it with a PropertyNotify that carries its time (the ICCCM way to get a
// timestamp when no user event of this connection is at hand). The mutex
// is held, so the worker cannot take the event first; CurrentTime when no
// event came.
Time ServerTime(Owner& o) {
  static const unsigned char kNothing = 0;
  XChangeProperty(o.display, o.window, o.atoms.stamp, XA_INTEGER, 32, PropModeAppend, &kNothing, 0);
  // The event is queued before the round trip's reply.
  XSync(o.display, False);
  XEvent event;
  if (!XCheckIfEvent(o.display, &event, IsStampEvent, reinterpret_cast<XPointer>(&o))) return CurrentTime;
  return event.xproperty.time;
}

// A clear of the owner window's ownership queued after the request of that
// serial: the ownership that request asked for was granted, then taken by
// another client.
struct ClearAfter {
  const Owner* owner;
  unsigned long request;
};

Bool IsClearAfter(Display*, XEvent* event, XPointer arg) {
  const ClearAfter* after = reinterpret_cast<const ClearAfter*>(arg);
  return event->type == SelectionClear && event->xselectionclear.window == after->owner->window &&
         event->xselectionclear.selection == after->owner->atoms.clipboard && event->xany.serial >= after->request;
}

// Takes such a clear from the queue; the round trip that found another
// owner has queued it already. The mutex is held.
bool ClearedSince(Owner& o, unsigned long request) {
  ClearAfter after{&o, request};
  XEvent event;
  return XCheckIfEvent(o.display, &event, IsClearAfter, reinterpret_cast<XPointer>(&after)) != False;
}

bool StartOwner() {
  if (g_owner) return true;
  OsX11_EndOnLostDisplay();
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  TrapErrorsOf(d);
  auto* o = new Owner;
  o->display = d;
  o->atoms = InternAtoms(d);
  o->window = HiddenWindow(d, PropertyChangeMask);
  long maxRequest = XExtendedMaxRequestSize(d);
  if (maxRequest <= 0) maxRequest = XMaxRequestSize(d);
  // Room for the request's own header.
  o->maxBytes = size_t(maxRequest) * 4 > 1024 ? size_t(maxRequest) * 4 - 1024 : 256;
  if (pipe2(o->wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    XCloseDisplay(d);
    delete o;
    return false;
  }
  XSync(d, False);
  o->worker = std::thread(OwnerLoop, o);
  g_owner = o;
  return true;
}

bool StartReader() {
  if (g_reader) return true;
  OsX11_EndOnLostDisplay();
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  TrapErrorsOf(d);
  auto* r = new Reader;
  r->display = d;
  r->atoms = InternAtoms(d);
  r->window = HiddenWindow(d, PropertyChangeMask);
  XSync(d, False);
  g_reader = r;
  return true;
}

// Gives up the transfer under way on the reader's window: the window is
// kept aside, and the reader reads through a new one from now on. So a
// slow owner's late answer or chunks never reach a later request (they
// arrive on the old window, not on the new one), and an owner that serves
// one transfer at a time is not left waiting: the old window still takes
// what it writes (DrainRetired) until its transfer ends.
void RetireWindow(Reader& r) {
  r.retired.push_back({r.window, Clock::now()});
  r.window = HiddenWindow(r.display, PropertyChangeMask);
}

// An event on a retired window: an answer or a chunk is taken and thrown
// away (deleting the property asks an INCR owner for its next chunk), and
// the window goes once its transfer has ended. True when the event was
// one of theirs.
bool DrainRetired(Reader& r, const XEvent& event) {
  auto it = std::find_if(r.retired.begin(), r.retired.end(),
                         [&](const Retired& retired) { return retired.window == event.xany.window; });
  if (it == r.retired.end()) return false;
  it->last = Clock::now();
  // The type and the size of what the owner wrote, then the property
  // deleted (taken).
  const auto take = [&](Atom* type, unsigned long* bytes) {
    int format = 0;
    unsigned long items = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(r.display, it->window, r.atoms.transfer, 0, 0, False, AnyPropertyType, type, &format, &items,
                       bytes, &data);
    if (data) XFree(data);
    XDeleteProperty(r.display, it->window, r.atoms.transfer);
  };
  bool ended = false;
  Atom type = None;
  unsigned long bytes = 0;
  if (event.type == SelectionNotify) {
    ended = event.xselection.property == None;
    if (!ended) {
      take(&type, &bytes);
      // An INCR answer starts its chunks once the property is deleted.
      ended = type != r.atoms.incr;
    }
  } else if (event.type == PropertyNotify && event.xproperty.atom == r.atoms.transfer &&
             event.xproperty.state == PropertyNewValue) {
    take(&type, &bytes);
    // An empty chunk ends an INCR transfer.
    ended = bytes == 0;
  }
  if (ended) {
    XDestroyWindow(r.display, it->window);
    r.retired.erase(it);
  }
  XFlush(r.display);
  return true;
}

// Retired windows whose owner has written nothing for the time an owner
// keeps a transfer go: it gave up as well.
void DropQuietRetired(Reader& r) {
  const auto now = Clock::now();
  for (auto it = r.retired.begin(); it != r.retired.end();) {
    if (now - it->last >= std::chrono::milliseconds(kTransferQuietMs)) {
      XDestroyWindow(r.display, it->window);
      it = r.retired.erase(it);
    } else {
      ++it;
    }
  }
}

// Waits for the next event on the reader's window; false after the quiet
// time with none. Lets SDL answer requests meanwhile, in case the owner is
// one of this program's own SDL windows.
bool NextReaderEvent(Reader& r, XEvent* event) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kReadQuietMs);
  for (;;) {
    while (XPending(r.display) > 0) {
      XNextEvent(r.display, event);
      if (event->xany.window == r.window) return true;
      DrainRetired(r, *event);
    }
    const auto now = Clock::now();
    if (now >= deadline) return false;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_PumpEvents();
    pollfd fd = {ConnectionNumber(r.display), POLLIN, 0};
    poll(&fd, 1, 10);
  }
}

// Reads and deletes the whole transfer property; appends its bytes to out.
// *type gets its type. False when it holds more than maxBytes in all.
bool TakeProperty(Reader& r, Atom* type, std::string* out, int64_t maxBytes) {
  long offset = 0;
  *type = None;
  for (;;) {
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(r.display, r.window, r.atoms.transfer, offset, kReadLongs, False, AnyPropertyType,
                           &actualType, &format, &items, &after, &data) != Success) {
      return false;
    }
    *type = actualType;
    const size_t bytes = format == 8 ? items : format == 16 ? items * 2 : items * sizeof(long);
    bool fits = int64_t(out->size()) + int64_t(bytes) <= maxBytes;
    if (data && fits && actualType != r.atoms.incr) out->append(reinterpret_cast<const char*>(data), bytes);
    if (data) XFree(data);
    if (!fits || after == 0 || actualType == None || actualType == r.atoms.incr) break;
    offset += kReadLongs;
  }
  XDeleteProperty(r.display, r.window, r.atoms.transfer);
  XFlush(r.display);
  return int64_t(out->size()) <= maxBytes;
}

enum class Converted { Text, Refused, GivenUp };

// Converts the clipboard to target and collects the bytes, following an
// INCR transfer. Refused when the owner has no such form; given up when the
// owner went quiet too long or the text is too large (the transfer's
// window is retired then).
Converted Convert(Reader& r, Atom target, std::string* out, Atom* outType, int64_t maxBytes) {
  out->clear();
  DropQuietRetired(r);
  XDeleteProperty(r.display, r.window, r.atoms.transfer);
  XConvertSelection(r.display, r.atoms.clipboard, target, r.atoms.transfer, r.window, CurrentTime);
  XFlush(r.display);
  const auto giveUp = [&] {
    out->clear();
    RetireWindow(r);
    return Converted::GivenUp;
  };
  XEvent event;
  for (;;) {
    if (!NextReaderEvent(r, &event)) return giveUp();
    if (event.type == SelectionNotify && event.xselection.selection == r.atoms.clipboard) break;
  }
  if (event.xselection.property == None) return Converted::Refused;
  Atom type = None;
  if (!TakeProperty(r, &type, out, maxBytes)) return giveUp();
  if (type != r.atoms.incr) {
    *outType = type;
    return type != None ? Converted::Text : Converted::Refused;
  }
  // INCR: each new value of the property is a chunk; an empty one ends it.
  *outType = None;
  for (;;) {
    if (!NextReaderEvent(r, &event)) return giveUp();
    if (event.type != PropertyNotify || event.xproperty.atom != r.atoms.transfer ||
        event.xproperty.state != PropertyNewValue) {
      continue;
    }
    const size_t before = out->size();
    if (!TakeProperty(r, &type, out, maxBytes)) return giveUp();
    if (*outType == None) *outType = type;
    if (out->size() == before) return Converted::Text;
  }
}

}  // namespace

int32_t ClipboardX11_Start() { return StartOwner() && StartReader() ? 1 : 0; }

bool ClipboardX11_SetText(const char* text, int64_t count) {
  if (!StartOwner()) return false;
  auto offer = std::make_shared<Offer>();
  offer->cp1252.assign(text ? text : "", size_t(count));
  offer->utf8.resize(size_t(Cp1252_Utf8Size(offer->cp1252.data(), count)));
  offer->utf8.resize(size_t(Cp1252_ToUtf8(offer->cp1252.data(), count, offer->utf8.data())));
  // Latin-1 lacks what CP1252 puts at 0x80..0x9F: those characters are left out.
  offer->latin1.reserve(size_t(count));
  for (char c : offer->cp1252) {
    const uint32_t codePoint = Cp1252_ToCodePoint(uint8_t(c));
    if (codePoint < 0x100 && (codePoint < 0x80 || codePoint >= 0xA0)) offer->latin1 += char(codePoint);
  }
  Owner& o = *g_owner;
  bool owned = false;
  {
    std::lock_guard<std::mutex> lock(o.mutex);
    for (int attempt = 0; attempt < kTakeAttempts && !owned; ++attempt) {
      const Time now = ServerTime(o);
      if (TakeStepHook hook = g_takeStepHook.load()) hook(CLIPBOARD_TAKE_TIME_READ);
      o.offer = offer;
      o.ownedSince = now;
      const unsigned long request = NextRequest(o.display);
      XSetSelectionOwner(o.display, o.atoms.clipboard, o.window, now);
      if (TakeStepHook hook = g_takeStepHook.load()) {
        XSync(o.display, False);  // the request reaches the server first
        hook(CLIPBOARD_TAKE_OWNER_SET);
      }
      if (XGetSelectionOwner(o.display, o.atoms.clipboard) == o.window) {
        owned = true;
      } else {
        // Another client owns it now. Either it took it after us (the
        // server told us with a clear): the copy happened and a later one
        // replaced it, as when the user copies again elsewhere. Or it took
        // it with a later time between our reading the time and our
        // request, and ours was refused: take it again with a fresh time.
        o.offer.reset();
        owned = ClearedSince(o, request);
      }
    }
  }
  // The round trips above may have queued requests the worker must see.
  Wake(o);
  return owned;
}

bool ClipboardX11_GetText(std::string* text, int64_t maxBytes) {
  text->clear();
  if (!StartOwner() || !StartReader()) return false;
  Reader& r = *g_reader;
  // Text this program put on SDL's own clipboard reaches the server only
  // when SDL's connection is flushed.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_PumpEvents();
  const Window owner = XGetSelectionOwner(r.display, r.atoms.clipboard);
  if (owner == None) return false;
  if (owner == g_owner->window) {
    // Our own offer: no need to go through the server.
    std::lock_guard<std::mutex> lock(g_owner->mutex);
    if (g_owner->offer) {
      if (int64_t(g_owner->offer->utf8.size()) > maxBytes) return false;
      *text = g_owner->offer->cp1252;
      return !text->empty();
    }
  }
  std::string bytes;
  Atom type = None;
  bool latin1 = false;
  // STRING only from an owner that has no UTF-8 form: one that went quiet
  // or sent too much would not do better with the other.
  const Converted utf8 = Convert(r, r.atoms.utf8, &bytes, &type, maxBytes);
  if (utf8 == Converted::GivenUp) return false;
  if (utf8 == Converted::Refused) {
    if (Convert(r, XA_STRING, &bytes, &type, maxBytes) != Converted::Text) return false;
    latin1 = true;
  }
  if (type == XA_STRING) latin1 = true;
  if (latin1) {
    text->reserve(bytes.size());
    for (char c : bytes) {
      const int32_t b = Cp1252_FromCodePoint(uint8_t(c));
      if (b > 0) *text += char(b);
    }
  } else {
    text->resize(bytes.size());
    text->resize(size_t(Cp1252_FromUtf8(bytes.data(), int64_t(bytes.size()), text->data())));
  }
  // The text ends at a NUL, as everywhere else in the system.
  const size_t nul = text->find('\0');
  if (nul != std::string::npos) text->resize(nul);
  return !text->empty();
}

void ClipboardX11_Shutdown() {
  if (g_owner) {
    Owner* o = g_owner;
    o->stop.store(true);
    Wake(*o);
    o->worker.join();
    XDestroyWindow(o->display, o->window);
    XCloseDisplay(o->display);
    close(o->wake[0]);
    close(o->wake[1]);
    delete o;
    g_owner = nullptr;
  }
  if (g_reader) {
    Reader* r = g_reader;
    for (const Retired& retired : r->retired) XDestroyWindow(r->display, retired.window);
    XDestroyWindow(r->display, r->window);
    XCloseDisplay(r->display);
    delete r;
    g_reader = nullptr;
  }
}

uint64_t ClipboardX11_TrappedErrors() { return g_trappedErrors.load(); }

void ClipboardX11_SetTakeStepHook(void (*hook)(int32_t step)) { g_takeStepHook.store(hook); }
