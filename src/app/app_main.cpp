// The program entry, start-up and shutdown.
#include "app/app_main.h"

#include <cstdlib>
#include <ctime>

#include "graphics/bitmapfont.h"
#include "graphics/d3d_backend.h"
#include "graphics/gl_backend.h"
#include "graphics/render.h"
#include "graphics/resource_sources.h"
#include "graphics/resources.h"
#include "graphics/text_hooks.h"
#include "app/app_frame.h"
#include "app/app_native.h"
#include "app/app_testing.h"
#include "platform/crc32.h"
#include "platform/display.h"
#include "platform/error.h"
#include "platform/ffs.h"
#include "platform/flash.h"
#include "platform/host/clipboard.h"
#include "platform/host/clock.h"
#include "platform/host/gl_context.h"
#include "platform/host/instance.h"
#include "platform/host/session.h"
#include "platform/mathtables.h"
#include "window/window.h"
#include "window/xml_window.h"

namespace {

struct EntryState {
  int32_t renderer = APP_RENDERER_DIRECTX;
  bool nativeStarted = false;
  bool rendererInstalled = false;
  bool ffsRegistered = false;
  bool frameStepInstalled = false;
  bool errorShown = false;  // the failing step showed its own message
};

EntryState& Entry() {
  static EntryState state;
  return state;
}

AppNativeSeam& NativeSeam() {
  static AppNativeSeam seam;
  return seam;
}

AppStepObserver& Observer() {
  static AppStepObserver observer;
  return observer;
}

void Step(const char* name) {
  const AppStepObserver& o = Observer();
  if (o.step) o.step(o.user, name);
}

int32_t StartNative() {
  const AppNativeSeam& s = NativeSeam();
  return s.start ? s.start(s.user) : AppNative_Start();
}

void StopNative() {
  const AppNativeSeam& s = NativeSeam();
  if (s.start) {
    if (s.stop) s.stop(s.user);
  } else {
    AppNative_Stop();
  }
}

void ShowError(const char* caption, const char* text) {
  const AppNativeSeam& s = NativeSeam();
  if (s.showError) {
    s.showError(s.user, caption, text);
  } else {
    Os_ShowStartupError(caption, text);
  }
}

// The text engine reaches paths, files and its font cache through hooks
// that must be in place before the first text layout.
void InstallTextEngineHooks() {
  Step("text-engine-hooks");
  TextEngineHooks_Install();
}

// A later start handed its arguments over (listener thread): the frame's
// wait ends early so the request is served at once.
void WakeForRequest(void*) { Os_WakeFrame(); }

// The flash device's "Not Enough Memory" goes to the error message box.
void ShowFlashAlert(void*, const char* text, const char* title) { ShowError(title, text); }

void ShowBackEndError(void*, const char* caption, const char* text) {
  Entry().errorShown = true;
  ShowError(caption, text);
}

}  // namespace

void App_ShowStartupError(const char* caption, const char* text) { ShowError(caption, text); }

int32_t App_GetRenderer() { return Entry().renderer; }

void App_SetRenderer(int32_t renderer) {
  Entry().renderer = renderer == APP_RENDERER_OPENGL ? APP_RENDERER_OPENGL : APP_RENDERER_DIRECTX;
}

int32_t Platform_Init() {
  EntryState& e = Entry();
  Step("platform-init");
  std::srand(unsigned(Clock_Milliseconds()));
  Platform_ResetFrame();
  Os_ResetSession();
  e.errorShown = false;

  Step("native-start");
  if (!StartNative()) return 0;
  e.nativeStarted = true;
  Os_InstallCloseSignals();
  Platform_SetInstanceNotify(WakeForRequest, nullptr);

  // The medium is never mounted by the programs; a null medium is not a
  // failure.
  Step("flash-medium");
  const FlashAlert alert = {ShowFlashAlert, nullptr};
  Flash_SetAlert(&alert);
  (void)Flash_CreateVolume();

  Step("displays");
  Display_Refresh();
  float scale = Display_GetScale();

  if (e.renderer == APP_RENDERER_OPENGL) {
    // The hidden service window's context comes first: every window's
    // context shares its objects.
    Step("renderer-opengl");
    if (!HostGl_Open()) return 0;
    if (!Render_Install(GL_GetBackend(), scale)) return 0;
    e.rendererInstalled = true;
    Math_InitConstants();
    return 1;
  }
  Step("renderer-directx");
  D3DMessageHook messages;
  messages.showError = ShowBackEndError;
  D3D_SetMessageHook(&messages);
  if (!Render_Install(D3D_GetBackend(), scale)) return 0;
  e.rendererInstalled = true;

  Math_InitConstants();
  return 1;
}

void Platform_InitServices() {
  Step("services");
  Crc32_InitTable();
  Entry().ffsRegistered = FFS_Register() != nullptr;
  Resources_AddStandardHandlers();
}

void App_Run(int32_t argc, char** argv, AppMainFunction main) {
  EntryState& e = Entry();
  Step("app-frame");
  Gfx_InitTables();
  BitmapFont_RegisterBuiltins();
  Resources_SetDefaultFontName("tahoma");
  WindowResourceHooks hooks = Window_ResourceManagerHooks();
  Window_SetResourceHooks(&hooks);
  // Windows written to project texts keep their fonts.
  WindowXmlFontHooks fonts = WindowXml_ResourceManagerFontHooks();
  WindowXml_SetFontHooks(&fonts);

  Step("window-system");
  if (!Window_InitSystem()) return;
  Math_InitTables();
  // Modal loops run the same frames as the application main.
  Window_SetFrameStep(Platform_Frame);
  // Long work (a load of many windows) reads the input between frames.
  Window_SetInputPump(Platform_PumpInput);
  e.frameStepInstalled = true;

  Step("main");
  if (main) main(argc, argv);

  Step("ffs-unregister");
  FFS_Unregister();
  e.ffsRegistered = false;
  Step("window-shutdown");
  Window_ShutdownSystem();
  WindowXml_SetFontHooks(nullptr);
  Window_SetFrameStep(nullptr);
  Window_SetInputPump(nullptr);
  e.frameStepInstalled = false;
}

void Platform_Shutdown() {
  EntryState& e = Entry();
  Step("shutdown");
  if (e.frameStepInstalled) {
    Window_SetFrameStep(nullptr);
    Window_SetInputPump(nullptr);
    e.frameStepInstalled = false;
  }
  // Left over when the window system failed half-way through its start.
  if (Window_GetDesktop()) Window_ShutdownSystem();
  // App_Run removes the driver after main; a start that failed before that
  // still leaves nothing registered.
  if (e.ffsRegistered) {
    FFS_Unregister();
    e.ffsRegistered = false;
  }
  // A running instance listener stops with the program.
  Platform_SetInstanceNotify(nullptr, nullptr);
  Platform_EndSingleInstance();

  Step("flash-shutdown");
  Flash_Shutdown();
  Flash_SetAlert(nullptr);
  // With OpenGL the service window goes, its rendering context first (the
  // windows and their contexts are gone already).
  if (HostGl_IsOpen()) {
    Step("opengl-release");
    if (Render_GetBackend() == GL_GetBackend()) Render_ReleaseAll();
    HostGl_Close();
    HostGl_SetObserver(nullptr);
  }
  // Whichever renderer ran: harmless without a Direct3D device.
  Step("direct3d-release");
  D3D_ReleaseAll();
  if (e.rendererInstalled) {
    Render_Uninstall();
    e.rendererInstalled = false;
  }
  D3D_SetMessageHook(nullptr);
  Window_SetResourceHooks(nullptr);
  Os_RemoveCloseSignals();
  Clipboard_Shutdown();
  if (e.nativeStarted) {
    Step("native-stop");
    StopNative();
    e.nativeStarted = false;
  }
}

int32_t App_Main(int32_t argc, char** argv, AppMainFunction main) {
  InstallTextEngineHooks();

  // Several kilobytes: kept off the stack.
  static AppArguments arguments;
  if (!App_ParseArguments(argc, argv, &arguments)) {
    ShowError("Orvex", Error_Get()->c_str());
    return 1;
  }
  App_SetRenderer(arguments.renderer);

  int32_t exitCode = 0;
  if (Platform_Init()) {
    Platform_InitServices();
    Resources_SetOption(RESOURCE_OPTION_SCALE, 1);
    Clock_Start();
    App_Run(arguments.count, arguments.table, main);
  } else {
    if (!Entry().errorShown) ShowError("Orvex", Error_Get()->c_str());
    exitCode = 1;
  }
  Platform_Shutdown();
  return exitCode;
}

void App_SetNativeSeam(const AppNativeSeam* seam) { NativeSeam() = seam ? *seam : AppNativeSeam(); }

void App_SetStepObserver(const AppStepObserver* observer) {
  Observer() = observer ? *observer : AppStepObserver();
}
