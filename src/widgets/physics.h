// The physical models that carry the continuous widgets toward a touch, the
// response curves that turn a 0..1 parameter into a coefficient, and the
// attack-decay-sustain-release envelope. Free functions over plain records;
// nothing here allocates. No state that passes through these functions
// keeps NaN or infinity: non-finite inputs count as 0 (or as "no change"
// where that is the safer reading).
#pragma once

#include <cstdint>

#define PHYSICS_TABLE_SIZE 4097
#define PHYSICS_MIN_RATE 0.3f

struct PhysicsVec {
  float x = 0.0f;
  float y = 0.0f;
};

struct PhysicsBounds {
  float low = 0.0f;
  float high = 1.0f;
};

enum {
  ENVELOPE_IDLE = 0,
  ENVELOPE_ATTACK = 1,  // attack, decay, sustain
  ENVELOPE_RELEASE = 3,
};

struct EnvelopeState {
  int32_t state = ENVELOPE_IDLE;
  float start = 0.0f;         // seconds
  float releaseLevel = 0.0f;  // level when the release began
  float pausedAt = 0.0f;      // seconds; 0 when not paused
};

struct EnvelopeParams {
  float now = 0.0f;  // Clock_Seconds
  float attack = 0.0f;
  float decay = 0.0f;
  float sustain = 0.0f;
  float release = 0.0f;
  float hold = 0.0f;   // non-zero freezes the envelope
  float level = 0.0f;  // the widget's current output
};

// Fills the force, friction and tension tables (once, before widgets run).
void Physics_InitTables();

// Table lookups: entry trunc(p * 4096) clamped to 0..4096; NaN gives entry 0.
int32_t Physics_TableIndex(float p);
float Physics_Force(float p);
float Physics_Friction(float p);
float Physics_Tension(float p);

// Moves the position toward the target: far targets faster than near ones.
void Physics_Interpolate(PhysicsVec* position, float targetX, float targetY, float gainX,
                         float gainY, float rate);
// velocity += force * force-table(attraction).
void Physics_ApplyForce(PhysicsVec* velocity, float forceX, float forceY, float attraction);
// One step of the damped mass model; null bounds mean 0..1.
void Physics_MassSpringStep(PhysicsVec* position, PhysicsVec* velocity, float friction,
                            bool bounce, float speed, const PhysicsBounds* boundsX,
                            const PhysicsBounds* boundsY);
// True when a mass-spring step without force changes nothing: no velocity,
// a finite position and, with bounce, the position inside 0..1.
bool Physics_AtRest(PhysicsVec position, PhysicsVec velocity, bool bounce);
// Scales (x, y) down to the maximum length: 1 when it scaled, else 0.
int32_t Physics_ClampVector(float* x, float* y, float maximum);
// One step of the string model; the new position clamped to 0..1.
float Physics_TensionStep(float* state, float target, float rest, float tension, float gain);

void Envelope_Start(EnvelopeState* envelope, const EnvelopeParams* params);
void Envelope_Release(EnvelopeState* envelope, const EnvelopeParams* params);
// The envelope's level now (0..1, finite); advances its state.
float Envelope_Value(EnvelopeState* envelope, const EnvelopeParams* params);
// After Envelope_Value at params->now: true when later calls with the same
// parameters give the same level and leave the state as it is (held, idle,
// or sustaining after its attack and decay), whatever the time.
bool Envelope_IsSteady(const EnvelopeState* envelope, const EnvelopeParams* params);

// A finite value, or the fallback for NaN and infinities.
float Physics_Finite(float value, float fallback = 0.0f);
