#include "bridge/midi_fake_testing.h"

#include <mutex>
#include <string>

namespace {

// The fake's record of an opened device; the HOSTMIDIDEVICE handles it hands
// out are its address (the interface's handle type is only declared, so
// every driver keeps a record of its own name).
struct FakeOpenDevice {
  int32_t id = 0;
  int32_t direction = 0;
  bool started = false;
  HostMidiInputProc proc = nullptr;
  void* target = nullptr;
};

struct FakeDevice {
  int32_t id;
  int32_t direction;
  std::string name;
};

}  // namespace

struct FakeMidi {
  std::recursive_mutex lock;
  HOSTMIDIDRIVER driver{};
  std::vector<FakeDevice> devices;
  std::vector<FakeOpenDevice*> open;
  std::vector<FakeMidiMessage> sent;
  int32_t nextId = 1;
  int32_t failures = 0;
};

namespace {

const FakeDevice* Nth(FakeMidi* fake, int32_t direction, int32_t index) {
  if (index < 0) return nullptr;
  for (const FakeDevice& d : fake->devices) {
    if (d.direction != direction) continue;
    if (index-- == 0) return &d;
  }
  return nullptr;
}

HOSTMIDIDEVICE* Handle(FakeOpenDevice* device) { return reinterpret_cast<HOSTMIDIDEVICE*>(device); }

// The open device behind a handle, or null for a handle that is not open
// (never opened, or closed already).
FakeOpenDevice* OpenDevice(FakeMidi* fake, HOSTMIDIDEVICE* handle) {
  for (FakeOpenDevice* device : fake->open) {
    if (Handle(device) == handle) return device;
  }
  return nullptr;
}

bool TakeFailure(FakeMidi* fake, int32_t kind) {
  if (!(fake->failures & kind)) return false;
  fake->failures &= ~kind;
  return true;
}

int32_t Count(void* user, int32_t direction) {
  FakeMidi* fake = static_cast<FakeMidi*>(user);
  std::lock_guard<std::recursive_mutex> hold(fake->lock);
  int32_t n = 0;
  for (const FakeDevice& d : fake->devices) n += d.direction == direction;
  return n;
}

int32_t Name(void* user, int32_t direction, int32_t index, char* name, int32_t capacity) {
  FakeMidi* fake = static_cast<FakeMidi*>(user);
  std::lock_guard<std::recursive_mutex> hold(fake->lock);
  const FakeDevice* d = Nth(fake, direction, index);
  if (!d || !name || capacity <= 0) return 0;
  size_t n = d->name.size() < size_t(capacity - 1) ? d->name.size() : size_t(capacity - 1);
  d->name.copy(name, n);
  name[n] = 0;
  return 1;
}

HOSTMIDIDEVICE* Open(FakeMidi* fake, int32_t direction, int32_t index, HostMidiInputProc proc, void* target) {
  std::lock_guard<std::recursive_mutex> hold(fake->lock);
  const FakeDevice* d = Nth(fake, direction, index);
  if (!d || TakeFailure(fake, FAKE_MIDI_FAIL_OPEN)) return nullptr;
  FakeOpenDevice* device = new FakeOpenDevice();
  device->id = d->id;
  device->direction = direction;
  device->proc = proc;
  device->target = target;
  fake->open.push_back(device);
  return Handle(device);
}

HOSTMIDIDEVICE* OpenInput(void* user, int32_t index, HostMidiInputProc proc, void* target) {
  return Open(static_cast<FakeMidi*>(user), 0, index, proc, target);
}

HOSTMIDIDEVICE* OpenOutput(void* user, int32_t index) {
  return Open(static_cast<FakeMidi*>(user), 1, index, nullptr, nullptr);
}

int32_t Start(void* user, HOSTMIDIDEVICE* handle) {
  FakeMidi* fake = static_cast<FakeMidi*>(user);
  std::lock_guard<std::recursive_mutex> hold(fake->lock);
  FakeOpenDevice* device = OpenDevice(fake, handle);
  if (!device || TakeFailure(fake, FAKE_MIDI_FAIL_START)) return 0;
  device->started = true;
  return 1;
}

int32_t Send(FakeMidi* fake, HOSTMIDIDEVICE* handle, const uint8_t* bytes, int32_t length, bool sysex) {
  std::lock_guard<std::recursive_mutex> hold(fake->lock);
  FakeOpenDevice* device = OpenDevice(fake, handle);
  if (!device || !bytes || length <= 0 || TakeFailure(fake, FAKE_MIDI_FAIL_SEND)) return 0;
  FakeMidiMessage message;
  message.device = device->id;
  message.sysex = sysex;
  message.bytes.assign(bytes, bytes + length);
  fake->sent.push_back(std::move(message));
  return 1;
}

int32_t SendShort(void* user, HOSTMIDIDEVICE* device, const uint8_t* bytes, int32_t length) {
  if (length > 3) return 0;
  return Send(static_cast<FakeMidi*>(user), device, bytes, length, false);
}

int32_t SendLong(void* user, HOSTMIDIDEVICE* device, const uint8_t* bytes, int32_t length) {
  return Send(static_cast<FakeMidi*>(user), device, bytes, length, true);
}

void Close(void* user, HOSTMIDIDEVICE* handle) {
  FakeMidi* fake = static_cast<FakeMidi*>(user);
  if (!handle) return;
  std::lock_guard<std::recursive_mutex> hold(fake->lock);
  for (size_t i = 0; i < fake->open.size(); ++i) {
    if (Handle(fake->open[i]) == handle) {
      delete fake->open[i];
      fake->open.erase(fake->open.begin() + long(i));
      return;
    }
  }
}

}  // namespace

FakeMidi* FakeMidi_Create() {
  FakeMidi* fake = new FakeMidi();
  fake->driver.count = Count;
  fake->driver.name = Name;
  fake->driver.openInput = OpenInput;
  fake->driver.openOutput = OpenOutput;
  fake->driver.start = Start;
  fake->driver.sendShort = SendShort;
  fake->driver.sendLong = SendLong;
  fake->driver.close = Close;
  fake->driver.user = fake;
  return fake;
}

void FakeMidi_Destroy(FakeMidi* fake) {
  if (!fake) return;
  for (FakeOpenDevice* device : fake->open) delete device;
  delete fake;
}

const HOSTMIDIDRIVER* FakeMidi_Driver(FakeMidi* fake) { return fake ? &fake->driver : nullptr; }

int32_t FakeMidi_AddDevice(FakeMidi* fake, int32_t direction, const char* name) {
  std::lock_guard<std::recursive_mutex> hold(fake->lock);
  int32_t id = fake->nextId++;
  fake->devices.push_back(FakeDevice{id, direction, name ? name : ""});
  return id;
}

void FakeMidi_RemoveDevice(FakeMidi* fake, int32_t id) {
  std::lock_guard<std::recursive_mutex> hold(fake->lock);
  for (size_t i = 0; i < fake->devices.size(); ++i) {
    if (fake->devices[i].id == id) {
      fake->devices.erase(fake->devices.begin() + long(i));
      return;
    }
  }
}

void FakeMidi_FailNext(FakeMidi* fake, int32_t failures) {
  std::lock_guard<std::recursive_mutex> hold(fake->lock);
  fake->failures |= failures;
}

bool FakeMidi_Inject(FakeMidi* fake, int32_t id, const uint8_t* bytes, int32_t length,
                     int64_t elapsedMicroseconds) {
  std::lock_guard<std::recursive_mutex> hold(fake->lock);
  for (FakeOpenDevice* device : fake->open) {
    if (device->id != id || device->direction != 0 || !device->started) continue;
    if (device->proc) device->proc(device->target, bytes, length, elapsedMicroseconds);
    return true;
  }
  return false;
}

std::vector<FakeMidiMessage> FakeMidi_TakeSent(FakeMidi* fake) {
  std::lock_guard<std::recursive_mutex> hold(fake->lock);
  std::vector<FakeMidiMessage> sent;
  sent.swap(fake->sent);
  return sent;
}

int32_t FakeMidi_OpenCount(FakeMidi* fake) {
  std::lock_guard<std::recursive_mutex> hold(fake->lock);
  return int32_t(fake->open.size());
}
