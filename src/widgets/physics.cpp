#include "widgets/physics.h"

#include <cmath>

#include "platform/mathtables.h"

namespace {

float gForce[PHYSICS_TABLE_SIZE];
float gFriction[PHYSICS_TABLE_SIZE];
float gTension[PHYSICS_TABLE_SIZE];

// The clock restarts after about a day.
constexpr float kDaySeconds = 86400.0f;

void InterpolateAxis(float* position, float target, float gain, float rate) {
  float d = target - *position;
  float scaled = std::fabs(d * gain);
  float step = (scaled > PHYSICS_MIN_RATE ? scaled : PHYSICS_MIN_RATE) * d;
  if (step > -0.000001f && step < 0.000001f) {
    *position = target;
  } else {
    *position += step * rate;
  }
  if (!std::isfinite(*position)) *position = target;
}

void BounceAxis(float* p, float* v, const PhysicsBounds* bounds) {
  float low = bounds ? Physics_Finite(bounds->low) : 0.0f;
  float high = bounds ? Physics_Finite(bounds->high, 1.0f) : 1.0f;
  if (*p < low) {
    *p = 2.0f * low - *p;
    *v = -*v;
  } else if (*p > high) {
    *p = 2.0f * high - *p;
    *v = -*v;
  }
  if (!std::isfinite(*p)) *p = low;
}

}  // namespace

float Physics_Finite(float value, float fallback) {
  return std::isfinite(value) ? value : fallback;
}

void Physics_InitTables() {
  for (int i = 0; i < PHYSICS_TABLE_SIZE; i++) {
    double x = i / 4096.0;
    gForce[i] = static_cast<float>(std::pow(10.0, 2.0 * x - 3.0));
    gFriction[i] = static_cast<float>(std::pow(1.0 - x, static_cast<double>(0.33f)) * 0.35 + 0.65);
    gTension[i] = static_cast<float>(1.0 - std::pow(10.0, 5.0 * x - 5.0));
  }
}

int32_t Physics_TableIndex(float p) {
  // Clamp the float before converting: NaN and everything below 0 give 0.
  if (!(p > 0.0f)) return 0;
  if (p >= 1.0f) return PHYSICS_TABLE_SIZE - 1;
  return static_cast<int32_t>(p * 4096.0f);
}

float Physics_Force(float p) { return gForce[Physics_TableIndex(p)]; }
float Physics_Friction(float p) { return gFriction[Physics_TableIndex(p)]; }
float Physics_Tension(float p) { return gTension[Physics_TableIndex(p)]; }

void Physics_Interpolate(PhysicsVec* position, float targetX, float targetY, float gainX,
                         float gainY, float rate) {
  if (!position) return;
  position->x = Physics_Finite(position->x);
  position->y = Physics_Finite(position->y);
  rate = Physics_Finite(rate);
  // A non-finite target leaves the axis where it is.
  InterpolateAxis(&position->x, Physics_Finite(targetX, position->x), Physics_Finite(gainX), rate);
  InterpolateAxis(&position->y, Physics_Finite(targetY, position->y), Physics_Finite(gainY), rate);
}

void Physics_ApplyForce(PhysicsVec* velocity, float forceX, float forceY, float attraction) {
  if (!velocity) return;
  float k = Physics_Force(attraction);
  velocity->x = Physics_Finite(velocity->x + Physics_Finite(forceX) * k);
  velocity->y = Physics_Finite(velocity->y + Physics_Finite(forceY) * k);
}

bool Physics_AtRest(PhysicsVec position, PhysicsVec velocity, bool bounce) {
  if (velocity.x != 0.0f || velocity.y != 0.0f) return false;
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return false;
  return !bounce || (position.x >= 0.0f && position.x <= 1.0f && position.y >= 0.0f && position.y <= 1.0f);
}

void Physics_MassSpringStep(PhysicsVec* position, PhysicsVec* velocity, float friction,
                            bool bounce, float speed, const PhysicsBounds* boundsX,
                            const PhysicsBounds* boundsY) {
  if (!position || !velocity) return;
  float f = Physics_Friction(friction);
  float s = Physics_Finite(speed);
  s = s < -3.0f ? -3.0f : (s > 3.0f ? 3.0f : s);
  float m = (1.1f - f) * 0.5f;
  if (m < 0.0f) m = 0.0f;
  float vx = Physics_Finite(velocity->x) * f;
  float vy = Physics_Finite(velocity->y) * f;
  float length2 = vx * vx + vy * vy;
  if (!(m * m > length2)) {
    float length = std::sqrt(length2);
    if (length > 0.0f && std::isfinite(length)) {
      vx = vx * m / length;
      vy = vy * m / length;
    } else {
      vx = vy = 0.0f;
    }
  }
  position->x = Physics_Finite(position->x) + vx * s;
  position->y = Physics_Finite(position->y) + vy * s;
  if (bounce) {
    BounceAxis(&position->x, &vx, boundsX);
    BounceAxis(&position->y, &vy, boundsY);
  }
  velocity->x = vx;
  velocity->y = vy;
}

int32_t Physics_ClampVector(float* x, float* y, float maximum) {
  if (!x || !y) return 0;
  *x = Physics_Finite(*x);
  *y = Physics_Finite(*y);
  float m = Physics_Finite(maximum);
  if (m < 0.0f) m = 0.0f;
  // Squares in double: a large but finite vector does not overflow to
  // infinity and come back as NaN.
  double length2 = static_cast<double>(*x) * *x + static_cast<double>(*y) * *y;
  if (static_cast<double>(m) * m > length2) return 0;
  if (length2 > 0.0) {
    double scale = m / std::sqrt(length2);
    *x = static_cast<float>(*x * scale);
    *y = static_cast<float>(*y * scale);
  }
  return 1;
}

float Physics_TensionStep(float* state, float target, float rest, float tension, float gain) {
  float t = Physics_Tension(tension);
  float r = Physics_Finite(rest);
  float s = state ? Physics_Finite(*state) : 0.0f;
  s = t * s + (Physics_Finite(target) - r) * Physics_Finite(gain);
  if (!std::isfinite(s)) s = 0.0f;
  if (state) *state = s;
  return Math_Clamp01(Physics_Finite(s + r));
}

void Envelope_Start(EnvelopeState* envelope, const EnvelopeParams* params) {
  if (!envelope || !params) return;
  float now = Physics_Finite(params->now);
  float level = Math_Clamp01(Physics_Finite(params->level));
  envelope->state = ENVELOPE_ATTACK;
  envelope->start = Physics_Finite(now - level * Physics_Finite(params->attack), now);
  if (envelope->pausedAt != 0.0f) envelope->pausedAt = now;
}

void Envelope_Release(EnvelopeState* envelope, const EnvelopeParams* params) {
  if (!envelope || !params) return;
  float now = Physics_Finite(params->now);
  envelope->releaseLevel = Physics_Finite(params->level);
  envelope->state = ENVELOPE_RELEASE;
  envelope->start = now;
  if (envelope->pausedAt != 0.0f) envelope->pausedAt = now;
}

bool Envelope_IsSteady(const EnvelopeState* envelope, const EnvelopeParams* params) {
  if (!envelope || !params) return true;
  if (params->hold != 0.0f && !std::isnan(params->hold)) return true;
  if (envelope->pausedAt != 0.0f) return false;
  if (envelope->state == ENVELOPE_IDLE) return true;
  if (envelope->state != ENVELOPE_ATTACK) return false;
  // Sustaining: past the attack and the decay, the level is the sustain.
  float now = Physics_Finite(params->now);
  float t0 = envelope->start;
  if (t0 > now) t0 -= kDaySeconds;
  return !(now < t0 + Physics_Finite(params->attack)) &&
         !(now < t0 + Physics_Finite(params->attack) + Physics_Finite(params->decay));
}

float Envelope_Value(EnvelopeState* envelope, const EnvelopeParams* params) {
  if (!envelope || !params) return 0.0f;
  float now = Physics_Finite(params->now);
  float level = Math_Clamp01(Physics_Finite(params->level));
  if (params->hold != 0.0f && !std::isnan(params->hold)) {
    if (envelope->pausedAt == 0.0f) envelope->pausedAt = now;
    return level;
  }
  if (envelope->pausedAt != 0.0f) {
    envelope->start = Physics_Finite(envelope->start + (now - envelope->pausedAt), now);
    envelope->pausedAt = 0.0f;
  }
  if (envelope->state == ENVELOPE_IDLE) return level;
  float t0 = envelope->start;
  if (t0 > now) t0 -= kDaySeconds;
  float attack = Physics_Finite(params->attack);
  float decay = Physics_Finite(params->decay);
  float release = Physics_Finite(params->release);
  if (envelope->state == ENVELOPE_ATTACK) {
    float s = Math_Clamp01(Physics_Finite(params->sustain));
    if (now < t0 + attack) return Math_Clamp01(Physics_Finite((now - t0) / attack));
    if (now < t0 + attack + decay)
      return Math_Clamp01(Physics_Finite(1.0f - (now - t0 - attack) * (1.0f - s) / decay, s));
    return s;
  }
  if (envelope->state == ENVELOPE_RELEASE) {
    if (now < t0 + release)
      return Math_Clamp01(Physics_Finite((t0 + release - now) * envelope->releaseLevel / release));
    envelope->state = ENVELOPE_IDLE;
    return 0.0f;
  }
  return level;
}
