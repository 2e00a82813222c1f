// The canvas's shader sources (gradients and the shadow blur) and the
// programs made from them on back ends that have programs.
#include "graphics/render.h"
#include "widgets/canvas_draw.h"

namespace {

const char kPositionVertex[] =
    "attribute vec2 position;\n"
    "varying vec2 v_pos;\n"
    "vec4 applyProjection(vec2 position);\n"
    "void main() {\n"
    "  v_pos = position;\n"
    "  gl_Position = applyProjection(position);\n"
    "}\n";

const char kLinearFragment[] =
    "uniform sampler2D tex;\n"
    "uniform vec2 p1;\n"
    "uniform vec2 p2;\n"
    "varying vec2 v_pos;\n"
    "void main() {\n"
    "  vec2 d = p2 - p1;\n"
    "  float t = dot(d, v_pos - p1) / dot(d, d);\n"
    "  gl_FragColor = texture2D(tex, vec2(t, 0.0));\n"
    "}\n";

const char kRadialFragment[] =
    "uniform sampler2D tex;\n"
    "uniform vec2 p1;\n"
    "uniform vec2 p2;\n"
    "uniform float r1;\n"
    "uniform float r2;\n"
    "uniform float A;\n"
    "varying vec2 v_pos;\n"
    "void main() {\n"
    "  const float eps = 0.0001;\n"
    "  vec2 v = v_pos;\n"
    "  float minT = r1 / (r1 - r2);\n"
    "  float B = 2.0 * ((p1.x - v.x) * (p2.x - p1.x) + (p1.y - v.y) * (p2.y - p1.y) - r1 * (r2 - r1));\n"
    "  float C = dot(v, v) + dot(p1, p1) - 2.0 * dot(v, p1) - r1 * r1;\n"
    "  float f = 0.0;\n"
    "  if (abs(A) < eps) {\n"
    "    if (abs(B) < eps) {\n"
    "      if (C < 0.0) f = 0.0; else discard;\n"
    "    } else {\n"
    "      float k = -C / B;\n"
    "      if (B > 0.0) { if (k >= minT) f = 0.0; else discard; }\n"
    "      else { if (k >= minT) f = k; else discard; }\n"
    "    }\n"
    "  } else {\n"
    "    float delta = B * B - 4.0 * A * C;\n"
    "    if (abs(delta) < eps) {\n"
    "      float k = A > 0.0 ? -B / (2.0 * A) : 0.0;\n"
    "      if (k >= minT) f = k; else discard;\n"
    "    } else if (delta < 0.0) {\n"
    "      if (A < 0.0) f = 0.0; else discard;\n"
    "    } else {\n"
    "      float s = sqrt(delta);\n"
    "      float k1 = (-B - s) / (2.0 * A);\n"
    "      float k2 = (-B + s) / (2.0 * A);\n"
    "      if (A < 0.0) {\n"
    "        float k = k1; k1 = k2; k2 = k;\n"
    "        if (k1 >= minT) f = 0.0; else if (k2 >= minT) f = k2; else discard;\n"
    "      } else {\n"
    "        if (k1 >= minT) f = k1; else if (k2 >= minT) f = 0.0; else discard;\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "  gl_FragColor = texture2D(tex, vec2(f, 0.0));\n"
    "}\n";

const char kTextureVertex[] =
    "attribute vec2 position;\n"
    "attribute vec2 texCoord;\n"
    "varying vec2 v_tex;\n"
    "vec4 applyProjection(vec2 position);\n"
    "void main() {\n"
    "  v_tex = texCoord;\n"
    "  gl_Position = applyProjection(position);\n"
    "}\n";

// A one-dimensional Gaussian of the source's alpha; the weights are made
// incrementally (g, g * r, r * r) so the loop needs no exp.
const char kBlurFragment[] =
    "uniform sampler2D tex;\n"
    "uniform vec4 col;\n"
    "uniform vec2 offset;\n"
    "uniform vec2 blur_step;\n"
    "uniform int side;\n"
    "uniform float sigma;\n"
    "uniform float gaussianX;\n"
    "uniform float gaussianY;\n"
    "varying vec2 v_tex;\n"
    "void main() {\n"
    "  vec2 t = v_tex - offset;\n"
    "  if (sigma <= 0.0) {\n"
    "    gl_FragColor = vec4(col.rgb, col.a * texture2D(tex, t).a);\n"
    "    return;\n"
    "  }\n"
    "  vec3 g = vec3(gaussianX, gaussianY, gaussianY * gaussianY);\n"
    "  float sum = texture2D(tex, t).a * g.x;\n"
    "  float weight = g.x;\n"
    "  for (int i = 1; i <= 64; i++) {\n"
    "    if (i > side) break;\n"
    "    g.xy *= g.yz;\n"
    "    sum += texture2D(tex, t - float(i) * blur_step).a * g.x;\n"
    "    sum += texture2D(tex, t + float(i) * blur_step).a * g.x;\n"
    "    weight += 2.0 * g.x;\n"
    "  }\n"
    "  gl_FragColor = vec4(col.rgb, col.a * sum / weight);\n"
    "}\n";

}  // namespace

const CanvasShaderSources& Canvas_ShaderSources() {
  static const CanvasShaderSources sources = {kPositionVertex, kLinearFragment, kRadialFragment, kTextureVertex,
                                              kBlurFragment};
  return sources;
}

CanvasPrograms* Canvas_Programs() {
  static CanvasPrograms programs;
  return &programs;
}

void Canvas_CreatePrograms() {
  CanvasPrograms* p = Canvas_Programs();
  RenderDriver* d = Render_Driver();
  if (!d || !d->createProgram) return;
  const CanvasShaderSources& s = Canvas_ShaderSources();
  if (!p->linear) p->linear = d->createProgram(s.positionVertex, s.linearFragment);
  if (!p->radial) p->radial = d->createProgram(s.positionVertex, s.radialFragment);
  if (!p->blur) p->blur = d->createProgram(s.textureVertex, s.blurFragment);
}
