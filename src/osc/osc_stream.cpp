// Stream records of the OSC codec: every packet preceded by its 4-byte
// big-endian length.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "osc/osc.h"

void OscStream_Reset(OscStreamReader* r) {
  r->headerFill = 0;
  r->recordLength = 0;
  r->recordFill = 0;
}

void OscStream_Free(OscStreamReader* r) {
  std::free(r->record);
  r->record = nullptr;
  r->recordCapacity = 0;
  OscStream_Reset(r);
}

int32_t OscStream_Feed(OscStreamReader* r, const uint8_t* bytes, int32_t length, int32_t* used) {
  if (!bytes || length < 0) length = 0;
  // A record handed out by the last call is done with.
  if (r->headerFill == 4 && r->recordFill == r->recordLength) OscStream_Reset(r);
  int32_t taken = 0;
  while (taken < length || (r->headerFill == 4 && r->recordFill == r->recordLength)) {
    if (r->headerFill < 4) {
      r->header[r->headerFill++] = bytes[taken++];
      if (r->headerFill < 4) continue;
      const uint32_t announced = Osc_ReadU32(r->header);
      if (announced > uint32_t(OSC_STREAM_RECORD_MAX)) {
        *used = taken;
        return -1;
      }
      if (announced == 0) {
        r->headerFill = 0;
        continue;
      }
      r->recordLength = int32_t(announced);
      r->recordFill = 0;
      continue;
    }
    if (r->recordFill == r->recordLength) {
      *used = taken;
      return 1;
    }
    const int32_t chunk = std::min(length - taken, r->recordLength - r->recordFill);
    // The buffer grows with the bytes that arrive, not with the announced
    // length, so a peer cannot make it reserve memory it never sends.
    if (r->recordFill + chunk > r->recordCapacity) {
      int32_t capacity = std::max(r->recordFill + chunk, std::min(r->recordLength, std::max(4096, r->recordCapacity * 2)));
      uint8_t* grown = static_cast<uint8_t*>(std::realloc(r->record, size_t(capacity)));
      if (!grown) {
        *used = taken;
        return -1;
      }
      r->record = grown;
      r->recordCapacity = capacity;
    }
    std::memcpy(r->record + r->recordFill, bytes + taken, size_t(chunk));
    r->recordFill += chunk;
    taken += chunk;
  }
  *used = taken;
  return 0;
}
