// SoftDevice switches and inspection, for tests only (no program code
// includes this header).
#pragma once

#include "graphics/softdevice/softdevice.h"

// On: every draw takes the plain per-pixel path (no fast paths, no vector
// loops), the reference the fast paths must match byte for byte. Off (the
// default): the fast paths.
void SoftDevice_UseReferencePath(bool on);

// Adapter-wide settings, read by SoftDevice_Create (so they reach a device
// that the back end creates itself). Not thread-safe: set them before
// creating devices.
//   caps: copied into every new device (null restores the defaults).
//   createResult: SD_OK (the default) lets creation succeed; any failure code
//   makes every SoftDevice_Create return it, simulating an adapter that cannot
//   make a device.
void SoftDevice_SetAdapterCaps(const SoftCaps* caps);
void SoftDevice_GetAdapterCaps(SoftCaps* caps);
void SoftDevice_SetCreateResult(SoftResult createResult);

// True when device is a live device handle.
bool SoftDevice_IsValid(const SOFTDEVICE* device);

// The device's capabilities; SoftDevice_SetCaps replaces them (later
// creations follow the new ones; existing textures stay). A device keeps the
// adapter's capabilities; tests play a weaker adapter.
void SoftDevice_GetCaps(SOFTDEVICE* device, SoftCaps* caps);
void SoftDevice_SetCaps(SOFTDEVICE* device, const SoftCaps* caps);

// Simulates the loss of the device (1) or ends it (0): see "Device loss" in
// softdevice.h. A software device is never lost; tests play the loss a
// hardware device reports, so that the back end's recovery runs.
void SoftDevice_SetLost(SOFTDEVICE* device, int32_t lost);

// The automatic depth-stencil surface.
SOFTSURFACE* SoftDevice_GetDepthStencilSurface(SOFTDEVICE* device);

// Read-back straight into caller memory: copies rect (null: the whole
// surface; it must lie inside the surface) of a colour surface into
// destination rows of destinationPitch bytes, converting to
// destinationFormat: any colour format of SoftFormat (32-bit results of an
// X8 or R5G6B5 surface carry alpha 255). Depth-stencil surfaces read as one
// stencil byte per pixel (destinationFormat SD_FMT_D24S8).
SoftResult SoftDevice_ReadSurface(SOFTSURFACE* surface, const SoftRect* rect, void* destination,
                                  int32_t destinationPitch, uint32_t destinationFormat);

// The state the device holds: bound textures, render, stage and sampler
// states, transforms.
SOFTTEXTURE* SoftDevice_GetTexture(SOFTDEVICE* device, int32_t stage);

uint32_t SoftDevice_GetRenderState(SOFTDEVICE* device, uint32_t state);

uint32_t SoftDevice_GetTextureStageState(SOFTDEVICE* device, int32_t stage, uint32_t state);

uint32_t SoftDevice_GetSamplerState(SOFTDEVICE* device, int32_t sampler, uint32_t state);

SoftResult SoftDevice_GetTransform(SOFTDEVICE* device, uint32_t which, float matrix[16]);

// The scissor rectangle (used while SD_RS_SCISSORTESTENABLE is on); it is
// intersected with the render target. The back end clips with the viewport
// and clear rectangles and never turns the scissor test on.
SoftResult SoftDevice_SetScissorRect(SOFTDEVICE* device, const SoftRect* rect);
SoftResult SoftDevice_GetScissorRect(SOFTDEVICE* device, SoftRect* rect);

uint32_t SoftDevice_GetFVF(SOFTDEVICE* device);

void SoftDevice_GetStats(SOFTDEVICE* device, SoftDeviceStats* stats);
