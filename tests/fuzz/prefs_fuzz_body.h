// One run of the preference store's reader over arbitrary file bytes, with
// the properties every run must keep. Shared by the libFuzzer target
// (tests/fuzz/prefs_fuzz.cpp) and the corpus regression test that CI runs
// (tests/platform/prefs_fuzz_corpus_test.cpp).
//
// The store reads its file from $XDG_CONFIG_HOME/Tollivarne/<code>.prefs;
// a run puts the input there as the whole file, then:
//   - reads the names the records of the input carry (walked without any
//     checks, so damaged files offer names too) as 4-byte numbers, as
//     binary values of their stored size and as texts, twice: the second
//     read (which may come from the store's cache) answers the same;
//   - writes one value of its own: it reads back exactly, and every value
//     that was readable before stays readable with the same bytes;
//   - deletes that value again: it is gone and the others stay.
// Result: an empty string, or a description of the first broken property.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/files.h"
#include "platform/host/host_testing.h"
#include "platform/host/prefs.h"
#include "platform/memory.h"
#include "platform/strings.h"

namespace prefs_fuzz {

// Names of the records as far as the bytes allow (at most 16, each 1..255
// bytes without NUL).
inline std::vector<std::string> RecordNames(const std::string& bytes) {
  std::vector<std::string> names;
  size_t at = 12;
  while (names.size() < 16 && at + 8 <= bytes.size()) {
    size_t nameLength = size_t(uint8_t(bytes[at + 2])) | (size_t(uint8_t(bytes[at + 3])) << 8);
    uint32_t dataLength = 0;
    for (int i = 0; i < 4; ++i) dataLength |= uint32_t(uint8_t(bytes[at + 4 + size_t(i)])) << (8 * i);
    at += 8;
    if (nameLength == 0 || nameLength > 255 || at + nameLength > bytes.size()) break;
    std::string name = bytes.substr(at, nameLength);
    if (name.find('\0') == std::string::npos) names.push_back(name);
    at += nameLength;
    if (dataLength > bytes.size() - at) break;
    at += dataLength;
  }
  names.push_back("Probe");
  names.push_back("probe");
  return names;
}

// What reading one name gives: the number, the binary value of some sizes
// and the text, each with its success.
struct Reading {
  std::string number, binary, text;
  bool operator==(const Reading& other) const {
    return number == other.number && binary == other.binary && text == other.text;
  }
};

inline Reading Read(const std::string& name) {
  Reading r;
  uint32_t number = 0;
  if (Prefs_ReadBinary(name.c_str(), &number, 4)) r.number = "n" + std::to_string(number);
  for (int32_t size : {1, 2, 3, 5, 8, 16, 64}) {
    std::vector<uint8_t> buffer(size_t(size), 0xAB);
    if (Prefs_ReadBinary(name.c_str(), buffer.data(), size)) {
      r.binary += std::to_string(size) + ":" + std::string(buffer.begin(), buffer.end()) + ";";
    }
  }
  dstring text;
  if (Prefs_ReadString(name.c_str(), &text)) r.text = "t" + std::string(text.c_str(), size_t(text.length));
  cstring<8> small;
  if (Prefs_ReadString(name.c_str(), &small) && small.length > 7) r.text += "overflow";
  return r;
}

// The folder the store works in, made once per process.
inline const std::string& Folder() {
  static std::string folder = [] {
    // In memory when there is a tmpfs: every write flushes to the disk.
    char pattern[] = "/dev/shm/orvex-prefs-fuzz-XXXXXX";
    if (const char* made = mkdtemp(pattern)) return std::string(made);
    char fallback[] = "/tmp/orvex-prefs-fuzz-XXXXXX";
    const char* made = mkdtemp(fallback);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

// Removes the folder and what the runs left in it (tests call this last).
inline void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
}

inline std::string RunOnce(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  setenv("XDG_CONFIG_HOME", Folder().c_str(), 1);
  Prefs_RecordApplicationCode(FourCC("FUZZ"));
  std::string key;
  {
    dstring path;
    if (!Prefs_FormatRegistryKey(&path)) return "no preferences path";
    key.assign(path.c_str(), size_t(path.length));
  }
  (void)Prefs_DeleteAll();
  std::remove((key + ".corrupt").c_str());
  if (Os_CreateDirectories((Folder() + "/Tollivarne").c_str(), 0700) != 0) return "no folder";
  {
    std::ofstream out(key, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }

  const std::vector<std::string> names = RecordNames(bytes);
  std::vector<Reading> before;
  bool anyReadable = false;
  for (const std::string& name : names) {
    before.push_back(Read(name));
    const Reading& r = before.back();
    if (!r.number.empty() || !r.binary.empty() || !r.text.empty()) anyReadable = true;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (!(Read(names[i]) == before[i])) return "a second read answers differently";
  }

  const char kProbeValue[] = "fuzz probe value";
  if (!Prefs_WriteText("FuzzProbe", kProbeValue)) return "the probe write failed";
  dstring probe;
  if (!Prefs_ReadString("FuzzProbe", &probe) || std::strcmp(probe.c_str(), kProbeValue) != 0) {
    return "the probe does not read back";
  }
  if (anyReadable) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (String_CompareNoCase(names[i].c_str(), "FuzzProbe") == 0) continue;
      if (!(Read(names[i]) == before[i])) return "a write changed another value";
    }
  }
  if (!Prefs_DeleteValue("FuzzProbe")) return "the probe delete failed";
  if (Prefs_ReadString("FuzzProbe", &probe)) return "the deleted probe still reads";
  if (anyReadable) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (String_CompareNoCase(names[i].c_str(), "FuzzProbe") == 0) continue;
      if (!(Read(names[i]) == before[i])) return "a delete changed another value";
    }
  }
  return "";
}

}  // namespace prefs_fuzz
