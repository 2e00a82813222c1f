// The MIDI driver over the ALSA sequencer.
//
// One sequencer client per process, named after the program, is opened at
// the first use. Every opened device gets a port of ours: an input device's
// events reach our port through a subscription made when its input starts;
// our output port is subscribed to the device. One input thread, running
// while some input device is started, polls the client and decodes each
// event into the input procedure of the device it came for. One lock guards
// the client, the device list and every delivery, so a closed device never
// receives input after close returns.
#include <alsa/asoundlib.h>
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/host/clock.h"
#include "platform/host/host_testing.h"
#include "platform/host/midi.h"
#include "platform/memory.h"

namespace {

// The driver's own record of an opened device; the HOSTMIDIDEVICE handles
// it hands out are its address (the interface's handle type is only
// declared, so every driver keeps a record of its own name).
struct AlsaDevice {
  int32_t direction = 0;
  int ourPort = -1;
  int client = 0;
  int port = 0;
  snd_midi_event_t* coder = nullptr;  // decoder of an input, encoder of an output
  HostMidiInputProc proc = nullptr;
  void* target = nullptr;
  bool started = false;
  int64_t startTime = 0;
  AlsaDevice* next = nullptr;
};

AlsaDevice* Record(HOSTMIDIDEVICE* handle) { return reinterpret_cast<AlsaDevice*>(handle); }
HOSTMIDIDEVICE* Handle(AlsaDevice* device) { return reinterpret_cast<HOSTMIDIDEVICE*>(device); }

// The most devices listed per direction; more are not offered.
constexpr int32_t kMaxDevices = 256;
// The longest piece of a SysEx event handed on at once.
constexpr int32_t kMaxPiece = 4096;
// The longest SysEx event sent at once.
constexpr int32_t kMaxSysexEvent = 256;
// The most poll descriptors of the client we watch.
constexpr int kMaxPollFds = 8;

struct DeviceEntry {
  int client;
  int port;
  char name[HOST_MIDI_NAME_SIZE];
};

struct AlsaState {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;        // client, lists, delivery
  pthread_mutex_t threadLock = PTHREAD_MUTEX_INITIALIZER;  // starting and stopping the thread
  snd_seq_t* seq = nullptr;
  int clientId = -1;
  DeviceEntry entries[2][kMaxDevices];
  int32_t entryCount[2] = {0, 0};
  AlsaDevice* devices = nullptr;
  int32_t startedInputs = 0;
  pthread_t thread{};
  bool threadRunning = false;
  bool stopThread = false;
  int wakeFd = -1;
};

AlsaState g_alsa;

// Opens the client when the system has a sequencer; under the lock.
bool EnsureOpen() {
  if (g_alsa.seq) return true;
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) return false;
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0 || !seq) return false;
  snd_seq_set_client_name(seq, program_invocation_short_name);
  g_alsa.seq = seq;
  g_alsa.clientId = snd_seq_client_id(seq);
  return true;
}

void ListDevices(int32_t direction) {
  g_alsa.entryCount[direction] = 0;
  if (!EnsureOpen()) return;
  snd_seq_client_info_t* clientInfo;
  snd_seq_port_info_t* portInfo;
  snd_seq_client_info_alloca(&clientInfo);
  snd_seq_port_info_alloca(&portInfo);
  unsigned int need = direction == 0 ? (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)
                                     : (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
  snd_seq_client_info_set_client(clientInfo, -1);
  while (snd_seq_query_next_client(g_alsa.seq, clientInfo) >= 0) {
    int client = snd_seq_client_info_get_client(clientInfo);
    if (client == SND_SEQ_CLIENT_SYSTEM || client == g_alsa.clientId) continue;
    const char* clientName = snd_seq_client_info_get_name(clientInfo);
    if (!clientName) clientName = "";
    snd_seq_port_info_set_client(portInfo, client);
    snd_seq_port_info_set_port(portInfo, -1);
    while (snd_seq_query_next_port(g_alsa.seq, portInfo) >= 0) {
      unsigned int caps = snd_seq_port_info_get_capability(portInfo);
      if ((caps & need) != need || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
      if (g_alsa.entryCount[direction] >= kMaxDevices) return;
      DeviceEntry& entry = g_alsa.entries[direction][g_alsa.entryCount[direction]++];
      entry.client = client;
      entry.port = snd_seq_port_info_get_port(portInfo);
      const char* portName = snd_seq_port_info_get_name(portInfo);
      if (!portName) portName = "";
      size_t clientLength = std::strlen(clientName);
      if (clientLength && std::strncmp(portName, clientName, clientLength) == 0) {
        std::snprintf(entry.name, sizeof entry.name, "%s", portName);
      } else {
        std::snprintf(entry.name, sizeof entry.name, "%s:%s", clientName, portName);
      }
    }
  }
}

AlsaDevice* FindByOurPort(int ourPort) {
  for (AlsaDevice* d = g_alsa.devices; d; d = d->next) {
    if (d->ourPort == ourPort) return d;
  }
  return nullptr;
}

// Hands every pending event to its device; under the lock, only after poll
// reported input (the client is in blocking mode: the first fetch reads what
// the kernel holds, the rest come from the client's buffer without a read).
void DeliverPending() {
  if (snd_seq_event_input_pending(g_alsa.seq, 1) <= 0) return;
  do {
    snd_seq_event_t* event = nullptr;
    int result = snd_seq_event_input(g_alsa.seq, &event);
    if (result == -ENOSPC) continue;  // the kernel's input overran: events were lost
    if (result < 0 || !event) break;
    AlsaDevice* device = FindByOurPort(event->dest.port);
    if (!device || device->direction != 0 || !device->started || !device->proc) continue;
    int64_t elapsed = Clock_CounterMicroseconds() - device->startTime;
    if (event->type == SND_SEQ_EVENT_SYSEX) {
      const uint8_t* bytes = static_cast<const uint8_t*>(event->data.ext.ptr);
      uint32_t length = event->data.ext.len;
      while (bytes && length > 0) {
        int32_t piece = length > uint32_t(kMaxPiece) ? kMaxPiece : int32_t(length);
        device->proc(device->target, bytes, piece, elapsed);
        bytes += piece;
        length -= uint32_t(piece);
      }
      continue;
    }
    unsigned char message[16];
    long n = snd_midi_event_decode(device->coder, message, sizeof message, event);
    if (n > 0 && n <= long(sizeof message)) device->proc(device->target, message, int32_t(n), elapsed);
  } while (snd_seq_event_input_pending(g_alsa.seq, 0) > 0);
}

void* InputThread(void*) {
  for (;;) {
    pollfd fds[kMaxPollFds + 1];
    int count = 0;
    pthread_mutex_lock(&g_alsa.lock);
    if (g_alsa.seq) {
      int n = snd_seq_poll_descriptors_count(g_alsa.seq, POLLIN);
      if (n > kMaxPollFds) n = kMaxPollFds;
      if (n > 0) count = snd_seq_poll_descriptors(g_alsa.seq, fds, unsigned(n), POLLIN);
      if (count < 0) count = 0;
    }
    bool stop = g_alsa.stopThread;
    pthread_mutex_unlock(&g_alsa.lock);
    if (stop) break;
    fds[count].fd = g_alsa.wakeFd;
    fds[count].events = POLLIN;
    fds[count].revents = 0;
    if (poll(fds, nfds_t(count + 1), -1) < 0 && errno != EINTR) break;
    if (fds[count].revents & POLLIN) {
      uint64_t value;
      ssize_t ignored = read(g_alsa.wakeFd, &value, sizeof value);
      (void)ignored;
    }
    bool input = false;
    for (int i = 0; i < count; ++i) input = input || (fds[i].revents & POLLIN);
    pthread_mutex_lock(&g_alsa.lock);
    if (input && !g_alsa.stopThread && g_alsa.seq) DeliverPending();
    pthread_mutex_unlock(&g_alsa.lock);
  }
  return nullptr;
}

// Starts or stops the input thread to match the number of started inputs.
void UpdateThread() {
  pthread_mutex_lock(&g_alsa.threadLock);
  pthread_mutex_lock(&g_alsa.lock);
  bool wanted = g_alsa.startedInputs > 0 && g_alsa.seq;
  bool running = g_alsa.threadRunning;
  if (wanted && !running) {
    if (g_alsa.wakeFd < 0) g_alsa.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    g_alsa.stopThread = false;
    if (g_alsa.wakeFd >= 0 && pthread_create(&g_alsa.thread, nullptr, InputThread, nullptr) == 0) {
      g_alsa.threadRunning = true;
    }
    pthread_mutex_unlock(&g_alsa.lock);
  } else if (!wanted && running) {
    g_alsa.stopThread = true;
    uint64_t one = 1;
    ssize_t ignored = write(g_alsa.wakeFd, &one, sizeof one);
    (void)ignored;
    pthread_mutex_unlock(&g_alsa.lock);
    pthread_join(g_alsa.thread, nullptr);
    pthread_mutex_lock(&g_alsa.lock);
    g_alsa.threadRunning = false;
    g_alsa.stopThread = false;
    pthread_mutex_unlock(&g_alsa.lock);
  } else {
    pthread_mutex_unlock(&g_alsa.lock);
  }
  pthread_mutex_unlock(&g_alsa.threadLock);
}

int32_t Count(void*, int32_t direction) {
  if (direction != 0 && direction != 1) return 0;
  pthread_mutex_lock(&g_alsa.lock);
  ListDevices(direction);
  int32_t n = g_alsa.entryCount[direction];
  pthread_mutex_unlock(&g_alsa.lock);
  return n;
}

int32_t Name(void*, int32_t direction, int32_t index, char* name, int32_t capacity) {
  if ((direction != 0 && direction != 1) || !name || capacity <= 0) return 0;
  pthread_mutex_lock(&g_alsa.lock);
  int32_t ok = index >= 0 && index < g_alsa.entryCount[direction];
  if (ok) std::snprintf(name, size_t(capacity), "%s", g_alsa.entries[direction][index].name);
  pthread_mutex_unlock(&g_alsa.lock);
  return ok;
}

AlsaDevice* Open(int32_t direction, int32_t index, HostMidiInputProc proc, void* target) {
  pthread_mutex_lock(&g_alsa.lock);
  if (!g_alsa.seq || index < 0 || index >= g_alsa.entryCount[direction]) {
    pthread_mutex_unlock(&g_alsa.lock);
    Error_Set("No such MIDI device");
    return nullptr;
  }
  const DeviceEntry& entry = g_alsa.entries[direction][index];
  AlsaDevice* device = new (std::nothrow) AlsaDevice();
  if (!device) {
    pthread_mutex_unlock(&g_alsa.lock);
    Error_Set("Out of memory");
    return nullptr;
  }
  device->direction = direction;
  device->client = entry.client;
  device->port = entry.port;
  device->proc = proc;
  device->target = target;
  char portName[HOST_MIDI_NAME_SIZE];
  std::snprintf(portName, sizeof portName, "%s %s", direction == 0 ? "from" : "to", entry.name);
  unsigned int caps = direction == 0 ? (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT)
                                     : (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT);
  device->ourPort = snd_seq_create_simple_port(
      g_alsa.seq, portName, caps, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  bool ok = device->ourPort >= 0 && snd_midi_event_new(16, &device->coder) == 0;
  if (ok) {
    snd_midi_event_no_status(device->coder, 1);
    if (direction == 1) ok = snd_seq_connect_to(g_alsa.seq, device->ourPort, device->client, device->port) == 0;
  }
  if (!ok) {
    if (device->coder) snd_midi_event_free(device->coder);
    if (device->ourPort >= 0) snd_seq_delete_simple_port(g_alsa.seq, device->ourPort);
    delete device;
    pthread_mutex_unlock(&g_alsa.lock);
    Error_Set("Unable to open MIDI device");
    return nullptr;
  }
  device->next = g_alsa.devices;
  g_alsa.devices = device;
  pthread_mutex_unlock(&g_alsa.lock);
  return device;
}

HOSTMIDIDEVICE* OpenInput(void*, int32_t index, HostMidiInputProc proc, void* target) {
  return Handle(Open(0, index, proc, target));
}

HOSTMIDIDEVICE* OpenOutput(void*, int32_t index) { return Handle(Open(1, index, nullptr, nullptr)); }

int32_t Start(void*, HOSTMIDIDEVICE* handle) {
  AlsaDevice* device = Record(handle);
  if (!device || device->direction != 0) return 0;
  pthread_mutex_lock(&g_alsa.lock);
  bool ok = device->started;
  if (!ok && g_alsa.seq &&
      snd_seq_connect_from(g_alsa.seq, device->ourPort, device->client, device->port) == 0) {
    device->startTime = Clock_CounterMicroseconds();
    device->started = true;
    g_alsa.startedInputs++;
    ok = true;
  }
  pthread_mutex_unlock(&g_alsa.lock);
  if (ok) UpdateThread();
  return ok ? 1 : 0;
}

int32_t SendShort(void*, HOSTMIDIDEVICE* handle, const uint8_t* bytes, int32_t length) {
  AlsaDevice* device = Record(handle);
  if (!device || device->direction != 1 || !bytes || length <= 0 || length > 3) return 0;
  pthread_mutex_lock(&g_alsa.lock);
  snd_seq_event_t event;
  snd_seq_ev_clear(&event);
  snd_midi_event_reset_encode(device->coder);
  long used = snd_midi_event_encode(device->coder, bytes, length, &event);
  bool ok = used > 0 && event.type != SND_SEQ_EVENT_NONE && g_alsa.seq;
  if (ok) {
    snd_seq_ev_set_source(&event, device->ourPort);
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    ok = snd_seq_event_output_direct(g_alsa.seq, &event) >= 0;
  }
  pthread_mutex_unlock(&g_alsa.lock);
  return ok ? 1 : 0;
}

int32_t SendLong(void*, HOSTMIDIDEVICE* handle, const uint8_t* bytes, int32_t length) {
  AlsaDevice* device = Record(handle);
  if (!device || device->direction != 1 || !bytes || length <= 0) return 0;
  pthread_mutex_lock(&g_alsa.lock);
  bool ok = g_alsa.seq != nullptr;
  // In pieces that fit the client's event pool; receivers see one byte
  // stream.
  for (int32_t at = 0; ok && at < length; at += kMaxSysexEvent) {
    int32_t piece = length - at < kMaxSysexEvent ? length - at : kMaxSysexEvent;
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    snd_seq_ev_set_sysex(&event, unsigned(piece), const_cast<uint8_t*>(bytes + at));
    snd_seq_ev_set_source(&event, device->ourPort);
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    ok = snd_seq_event_output_direct(g_alsa.seq, &event) >= 0;
  }
  // Returns once the message has left the client.
  if (ok) snd_seq_drain_output(g_alsa.seq);
  if (ok) snd_seq_sync_output_queue(g_alsa.seq);
  pthread_mutex_unlock(&g_alsa.lock);
  return ok ? 1 : 0;
}

void Close(void*, HOSTMIDIDEVICE* handle) {
  AlsaDevice* device = Record(handle);
  if (!device) return;
  pthread_mutex_lock(&g_alsa.lock);
  AlsaDevice** link = &g_alsa.devices;
  while (*link && *link != device) link = &(*link)->next;
  if (!*link) {
    pthread_mutex_unlock(&g_alsa.lock);
    return;
  }
  *link = device->next;
  if (g_alsa.seq) {
    if (device->direction == 0 && device->started) {
      snd_seq_disconnect_from(g_alsa.seq, device->ourPort, device->client, device->port);
    } else if (device->direction == 1) {
      snd_seq_disconnect_to(g_alsa.seq, device->ourPort, device->client, device->port);
    }
    snd_seq_delete_simple_port(g_alsa.seq, device->ourPort);
  }
  if (device->started) g_alsa.startedInputs--;
  if (device->coder) snd_midi_event_free(device->coder);
  delete device;
  pthread_mutex_unlock(&g_alsa.lock);
  UpdateThread();
}

const HOSTMIDIDRIVER kAlsaDriver = {Count, Name, OpenInput, OpenOutput, Start,
                                    SendShort, SendLong, Close, nullptr};

}  // namespace

const HOSTMIDIDRIVER* Host_AlsaMidiDriver() { return &kAlsaDriver; }

void Host_AlsaMidiShutdown() {
  pthread_mutex_lock(&g_alsa.lock);
  bool idle = g_alsa.devices == nullptr;
  pthread_mutex_unlock(&g_alsa.lock);
  if (!idle) return;
  UpdateThread();
  pthread_mutex_lock(&g_alsa.lock);
  if (g_alsa.seq && !g_alsa.devices) {
    snd_seq_close(g_alsa.seq);
    g_alsa.seq = nullptr;
    g_alsa.clientId = -1;
    g_alsa.entryCount[0] = g_alsa.entryCount[1] = 0;
  }
  pthread_mutex_unlock(&g_alsa.lock);
}

int32_t Host_AlsaMidiIsOpen() {
  pthread_mutex_lock(&g_alsa.lock);
  int32_t open = g_alsa.seq != nullptr;
  pthread_mutex_unlock(&g_alsa.lock);
  return open;
}
