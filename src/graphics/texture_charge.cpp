// The charge of textures made from bitmaps whose memory someone counts.
#include "graphics/texture_charge.h"

namespace {

// Plain function pointers: nothing to destroy at exit.
TextureChargeHooks& Hooks() {
  static TextureChargeHooks hooks;
  return hooks;
}

}  // namespace

void Texture_SetChargeHooks(const TextureChargeHooks* hooks) { Hooks() = hooks ? *hooks : TextureChargeHooks{}; }

int32_t Texture_Charge(TextureCharge* charge, const Bitmap* bitmap, uint64_t bytes) {
  if (!charge) return 0;
  Texture_Refund(charge);
  const TextureChargeHooks& hooks = Hooks();
  if (!hooks.charge || !bitmap || bytes == 0) return 1;
  uint64_t mark = 0;
  if (!hooks.charge(hooks.user, bitmap, bytes, &mark)) return 0;
  if (mark == 0) return 1;
  charge->mark = mark;
  charge->bytes = bytes;
  return 1;
}

void Texture_Refund(TextureCharge* charge) {
  if (!charge || charge->mark == 0) return;
  const TextureChargeHooks& hooks = Hooks();
  if (hooks.refund && charge->bytes > 0) hooks.refund(hooks.user, charge->mark, charge->bytes);
  charge->mark = 0;
  charge->bytes = 0;
}
