// The window of mode 13h: creating it with the cheapest good renderer, converting display
// memory through the DAC, scaling with sharp pixels, presenting without waiting for vsync,
// full screen with a window manager or without one, the game's icon.
// Depends on: sdl_video.h, platform/sharp_scaler.h, platform/vga.h, vumo_icon.h (made by the
// build), SDL (and libX11 as SDL's X11 driver loaded it).
// Owns: no globals.
#include "platform/sdl/sdl_video.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

#include "vumo_icon.h"  // kWindowIconPixels: made by the build from the game's sprites

namespace pc {

namespace {

constexpr char kTitle[] = "VUMO! 0.85 BETA";
constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER, for glGetString

// The OpenGL renderer string of the current context, or "" when there is none.
std::string GlRendererString() {
  using GetString = const unsigned char* (*)(unsigned);
  if (!SDL_GL_GetCurrentContext()) return "";
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get) return "";
  const unsigned char* s = get(kGlRenderer);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// True for the rasterisers that draw OpenGL on the CPU: several times the cost of SDL's own
// software renderer for the same picture.
bool IsSoftwareRasteriser(const std::string& gl) {
  std::string s;
  for (char c : gl) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "software"})
    if (s.find(name) != std::string::npos) return true;
  return false;
}

// True when the machine has a device that can draw OpenGL in hardware (a DRM render node or
// card, NVIDIA's or WSL's device); without one any OpenGL is a software rasteriser.
bool HasGpuDevice() {
  for (const char* dev : {"/dev/nvidiactl", "/dev/dxg"})
    if (access(dev, R_OK | W_OK) == 0) return true;
  DIR* dir = opendir("/dev/dri");
  if (!dir) return false;
  bool found = false;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if ((name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) && access(("/dev/dri/" + name).c_str(), R_OK | W_OK) == 0)
      found = true;
  }
  closedir(dir);
  return found;
}

// The few calls of libX11 the window needs beyond SDL, taken from the library SDL's X11 driver
// loaded. Errors (a window that went away) are ignored while it lives.
class X11Calls {
 public:
  explicit X11Calls(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    lib_ = SDL_LoadObject("libX11.so.6");
    if (!lib_) return;
    bool all = Load(intern_, "XInternAtom") && Load(get_property_, "XGetWindowProperty") && Load(free_, "XFree") &&
               Load(root_, "XDefaultRootWindow") && Load(query_extension_, "XQueryExtension") &&
               Load(sync_, "XSync") && Load(set_handler_, "XSetErrorHandler");
    if (!all) return;
    display_ = info.info.x11.display;
    sync_(display_, False);
    old_handler_ = set_handler_(&IgnoreError);
  }
  ~X11Calls() {
    if (display_) {
      sync_(display_, False);
      set_handler_(old_handler_);
    }
    if (lib_) SDL_UnloadObject(lib_);
  }
  X11Calls(const X11Calls&) = delete;
  X11Calls& operator=(const X11Calls&) = delete;

  bool ok() const { return display_ != nullptr; }
  //   the window is on X11 and the calls are there

  bool WmCanFullscreen() {
    // A window manager that keeps the freedesktop.org hints names its own check window on
    // the root window and on that window itself, and lists the states it supports.
    Window root = root_(display_);
    Atom check = intern_(display_, "_NET_SUPPORTING_WM_CHECK", False);
    std::vector<unsigned long> wm = Property(root, check, XA_WINDOW);
    if (wm.size() != 1 || Property(wm[0], check, XA_WINDOW) != wm) return false;
    Atom full = intern_(display_, "_NET_WM_STATE_FULLSCREEN", False);
    for (unsigned long a : Property(root, intern_(display_, "_NET_SUPPORTED", False), XA_ATOM))
      if (a == full) return true;
    return false;
  }
  //   true when a running window manager puts windows in full screen on request

  bool DirectRendering() {
    int op, event, error;
    for (const char* ext : {"DRI3", "DRI2", "NV-GLX"})
      if (query_extension_(display_, ext, &op, &event, &error)) return true;
    return false;
  }
  //   true when the X server lets its clients draw OpenGL on its GPU

 private:
  static int IgnoreError(Display*, XErrorEvent*) { return 0; }

  template <typename F>
  bool Load(F& f, const char* name) {
    f = reinterpret_cast<F>(SDL_LoadFunction(lib_, name));
    return f != nullptr;
  }

  // A property of 32-bit items (windows, atoms) of window w; empty when it has none.
  std::vector<unsigned long> Property(Window w, Atom property, Atom type) {
    constexpr long kMaxItems = 1024;  // more than any list of supported hints
    Atom got_type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (get_property_(display_, w, property, 0, kMaxItems, False, type, &got_type, &format, &n, &after, &data) ==
            Success &&
        data && got_type == type && format == 32) {
      const auto* v = reinterpret_cast<const unsigned long*>(data);  // format 32 comes as longs
      items.assign(v, v + n);
    }
    if (data) free_(data);
    return items;
  }

  void* lib_ = nullptr;
  Display* display_ = nullptr;
  Atom (*intern_)(Display*, const char*, Bool) = nullptr;
  int (*get_property_)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                       unsigned char**) = nullptr;
  int (*free_)(void*) = nullptr;
  Window (*root_)(Display*) = nullptr;
  Bool (*query_extension_)(Display*, const char*, int*, int*, int*) = nullptr;
  int (*sync_)(Display*, Bool) = nullptr;
  using ErrorHandler = int (*)(Display*, XErrorEvent*);
  ErrorHandler (*set_handler_)(ErrorHandler) = nullptr;
  ErrorHandler old_handler_ = nullptr;
};

// Whether an accelerated renderer is worth building: false (with why) where OpenGL can only
// be drawn on the CPU, which costs several times SDL's own software renderer.
bool HardwareLikely(SDL_Window* window, std::string* why) {
  if (!HasGpuDevice()) {
    *why = "no GPU device";
    return false;
  }
  X11Calls x(window);
  if (x.ok() && !x.DirectRendering()) {
    *why = "the X server offers no direct rendering";
    return false;
  }
  return true;
}

bool Is32Bit(uint32_t format) {
  return SDL_BYTESPERPIXEL(format) == 4 && !SDL_ISPIXELFORMAT_FOURCC(format) &&
         SDL_PIXELTYPE(format) == SDL_PIXELTYPE_PACKED32 && SDL_PIXELLAYOUT(format) == SDL_PACKEDLAYOUT_8888;
}

}  // namespace

bool SdlVideo::Open() {
  if (window_) return true;
  int scale = settings_.scale;
  const int aspect_h = settings_.aspect ? 240 : kScreenHeight;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    while (scale > 1 && (scale * kScreenWidth > usable.w || scale * aspect_h > usable.h)) --scale;
  }
  const uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, scale * kScreenWidth,
                             scale * aspect_h, flags);
  if (!window_) {
    std::fprintf(stderr, "vumo: cannot open the window: %s\n", SDL_GetError());
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kScreenWidth, settings_.aspect ? 240 : kScreenHeight);
  SetIcon();
  fullscreen_ = own_fullscreen_ = false;
  if (settings_.fullscreen) SetFullscreen(true);
  if (!CreateRenderer()) {
    std::fprintf(stderr, "vumo: cannot draw in the window: %s\n", SDL_GetError());
    Close();
    return false;
  }
  SDL_ShowWindow(window_);
  full_ = true;
  lut_valid_ = false;
  last_picture_.fill(0);
  if (!Configure()) {
    std::fprintf(stderr, "vumo: cannot draw in the window: %s\n", SDL_GetError());
    Close();
    return false;
  }
  // A black window until the first retrace.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
  if (settings_.verbose) {
    int ww, wh;
    SDL_GetWindowSize(window_, &ww, &wh);
    std::fprintf(stderr, "vumo: window %dx%d%s, drawable %dx%d, picture %dx%d at %d,%d, %s scaling x%d,x%d\n", ww,
                 wh, fullscreen_ ? (own_fullscreen_ ? " full screen (no window manager)" : " full screen") : "",
                 out_w_, out_h_, dst_.w, dst_.h, dst_.x, dst_.y, gpu_scaling_ ? "GPU" : "CPU",
                 gpu_scaling_ ? UpscaleFactor(kScreenWidth, dst_.w) : scaler_.factor_x(),
                 gpu_scaling_ ? UpscaleFactor(kScreenHeight, dst_.h) : scaler_.factor_y());
  }
  return true;
}

bool SdlVideo::CreateRenderer() {
  std::string why;
  const char* forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (decided_ < 0 && forced && *forced) {
    decided_ = 0;  // the player chose SDL's renderer: take it as it is
    why = std::string("SDL_RENDER_DRIVER=") + forced;
    if (SDL_strcasecmp(forced, "software") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  // Decided before anything is built: an OpenGL renderer made only to be thrown away would
  // cost a tenth of a second before the first picture and leave its threads behind.
  if (decided_ < 0 && !HardwareLikely(window_, &why)) decided_ = 1;
  if (decided_ != 1) {
    renderer_ = SDL_CreateRenderer(window_, -1, decided_ == 0 ? 0 : SDL_RENDERER_ACCELERATED);
    if (renderer_ && decided_ < 0) {
      SDL_RendererInfo info;
      SDL_GetRendererInfo(renderer_, &info);
      std::string name = info.name ? info.name : "";
      if (name.rfind("opengl", 0) == 0) {
        std::string gl = GlRendererString();
        if (IsSoftwareRasteriser(gl)) {
          why = name + " draws with " + gl + ", a software rasteriser";
          SDL_DestroyRenderer(renderer_);
          renderer_ = nullptr;
          decided_ = 1;
        } else {
          why = gl.empty() ? name : name + " on " + gl;
        }
      } else {
        why = name;
      }
    } else if (!renderer_) {
      why = std::string("no accelerated renderer: ") + SDL_GetError();
    }
    if (renderer_) {
      decided_ = decided_ < 0 ? 0 : decided_;
    } else {
      decided_ = 1;
    }
  }
  if (!renderer_) {
    // Without this the window's surface would be shown through an OpenGL texture itself.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return false;
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(renderer_, &info);
  renderer_name_ = info.name ? info.name : "?";
  software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  gpu_scaling_ = !software_ && (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;

  // The texture format that needs no conversion: the window's for the CPU path, else the
  // renderer's first 32-bit format.
  format_ = 0;
  uint32_t window_format = SDL_GetWindowPixelFormat(window_);
  if (software_ && Is32Bit(window_format)) format_ = window_format;
  for (uint32_t i = 0; format_ == 0 && i < info.num_texture_formats; ++i)
    if (Is32Bit(info.texture_formats[i])) format_ = info.texture_formats[i];
  if (format_ == 0) format_ = SDL_PIXELFORMAT_ARGB8888;
  if (pixel_format_) SDL_FreeFormat(pixel_format_);
  pixel_format_ = SDL_AllocFormat(format_);
  if (!pixel_format_) return false;
  if (settings_.verbose) {
    std::fprintf(stderr, "vumo: video: %s renderer (%s), textures %s\n", renderer_name_.c_str(), why.c_str(),
                 SDL_GetPixelFormatName(format_));
  }
  return true;
}

void SdlVideo::DestroyTextures() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (upscaled_) SDL_DestroyTexture(upscaled_);
  texture_ = upscaled_ = nullptr;
  out_w_ = out_h_ = 0;
}

// Makes the textures for the current drawable size.
bool SdlVideo::Configure() {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return false;
  DestroyTextures();
  out_w_ = w;
  out_h_ = h;
  dst_ = FitPicture(w, h, settings_.aspect);
  full_ = true;
  if (gpu_scaling_) {
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer_, &info);
    int fx = UpscaleFactor(kScreenWidth, dst_.w), fy = UpscaleFactor(kScreenHeight, dst_.h);
    if (info.max_texture_width) fx = std::max(1, std::min(fx, info.max_texture_width / kScreenWidth));
    if (info.max_texture_height) fy = std::max(1, std::min(fy, info.max_texture_height / kScreenHeight));
    texture_ = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
    upscaled_ = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_TARGET, kScreenWidth * fx,
                                  kScreenHeight * fy);
    if (!texture_ || !upscaled_) {
      // No render target after all: the CPU scaler works with any renderer.
      DestroyTextures();
      gpu_scaling_ = false;
      return Configure();
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    SDL_SetTextureBlendMode(upscaled_, SDL_BLENDMODE_NONE);
    converted_.assign(kScreenBytes, 0);
  } else {
    texture_ = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_STREAMING, dst_.w, dst_.h);
    if (!texture_) return false;
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);  // drawn 1:1
    scaler_.Configure(dst_.w, dst_.h);
  }
  return true;
}

void SdlVideo::Close() {
  if (!window_) return;
  DestroyTextures();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  if (pixel_format_) SDL_FreeFormat(pixel_format_);
  pixel_format_ = nullptr;
  SDL_DestroyWindow(window_);
  window_ = nullptr;
}

void SdlVideo::ToggleFullscreen() {
  if (!window_) return;
  SetFullscreen(!fullscreen_);
  full_ = true;
}

void SdlVideo::SetFullscreen(bool on) {
  int failed = 0;
  if (on) {
    X11Calls x(window_);
    if (!x.ok() || x.WmCanFullscreen()) {
      failed = SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
      // No window manager takes the request, and SDL would then draw for a screen-sized
      // window that is not: the window covers its display by itself instead.
      int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
      SDL_Rect bounds;
      failed = SDL_GetDisplayBounds(display, &bounds);
      if (!failed) {
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        SDL_RaiseWindow(window_);
        own_fullscreen_ = true;
      }
    }
  } else if (own_fullscreen_) {
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    SDL_SetWindowBordered(window_, SDL_TRUE);
    own_fullscreen_ = false;
  } else {
    failed = SDL_SetWindowFullscreen(window_, 0);
  }
  if (!failed) fullscreen_ = on;
  SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
  if (settings_.verbose)
    std::fprintf(stderr, "vumo: %s%s%s%s\n", fullscreen_ ? "full screen" : "windowed",
                 own_fullscreen_ ? " (no window manager)" : "", failed ? ": " : "", failed ? SDL_GetError() : "");
}

void SdlVideo::SetIcon() {
  // SDL only reads the pixels (it copies them into the window's property).
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(kWindowIconPixels), kWindowIconSize,
                                                          kWindowIconSize, 32, kWindowIconSize * 4,
                                                          SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
}

void SdlVideo::RenderReset(bool device_lost) {
  if (!renderer_) return;
  if (device_lost) {
    DestroyTextures();  // Show makes them again
    lut_valid_ = false;
  }
  full_ = true;
}

void SdlVideo::BuildLut(const std::array<uint8_t, Vga::kColours * 3>& dac, uint8_t pel_mask) {
  const Palette colours = Vga::Colours(dac, pel_mask);
  for (int i = 0; i < Vga::kColours; ++i) lut_[i] = SDL_MapRGB(pixel_format_, colours[i].r, colours[i].g, colours[i].b);
  last_dac_ = dac;
  last_mask_ = pel_mask;
  lut_valid_ = true;
}

void SdlVideo::Show(const uint8_t* picture, const std::array<uint8_t, Vga::kColours * 3>& dac, uint8_t pel_mask) {
  if (!window_) return;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  if ((w != out_w_ || h != out_h_ || !texture_) && !Configure()) return;  // minimised: nothing to draw
  bool all = full_;
  if (!lut_valid_ || pel_mask != last_mask_ || std::memcmp(dac.data(), last_dac_.data(), dac.size()) != 0) {
    BuildLut(dac, pel_mask);
    all = true;
  }
  // Runs of picture rows that changed: the whole picture when the colours changed.
  std::vector<std::pair<int, int>> runs;
  if (all) {
    runs.emplace_back(0, kScreenHeight);
    std::memcpy(last_picture_.data(), picture, kScreenBytes);
  } else {
    ChangedRows(picture, last_picture_.data(), [&runs](RowRun run) { runs.emplace_back(run.first, run.last); });
    if (runs.empty()) return;  // the same picture: nothing to upload or present
  }
  if (gpu_scaling_) {
    PresentGpu(runs);
  } else {
    PresentCpu(runs);
  }
  full_ = false;
}

void SdlVideo::PresentCpu(const std::vector<std::pair<int, int>>& runs) {
  // Output rows to redo: those that show any changed picture row, merged where they touch.
  std::vector<std::pair<int, int>> bands;
  for (const auto& run : runs) {
    scaler_.Expand(last_picture_.data(), lut_.data(), run.first, run.second);
    int y0, y1;
    scaler_.OutputRows(run.first, run.second, &y0, &y1);
    if (!bands.empty() && y0 <= bands.back().second) {
      bands.back().second = std::max(bands.back().second, y1);
    } else {
      bands.emplace_back(y0, y1);
    }
  }
  for (const auto& band : bands) {
    SDL_Rect rect{0, band.first, dst_.w, band.second - band.first};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, &rect, &pixels, &pitch) != 0) return;
    scaler_.Render(band.first, band.second, static_cast<uint32_t*>(pixels), static_cast<size_t>(pitch) / 4);
    SDL_UnlockTexture(texture_);
  }
  SDL_Rect dst{dst_.x, dst_.y, dst_.w, dst_.h};
  if (full_ || !software_) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  } else {
    // The software renderer draws into the window's own surface, which keeps the rest.
    // Only those bands go to the screen: the rest of the window is as it was.
    std::vector<SDL_Rect> rects;
    for (const auto& band : bands) {
      SDL_Rect src{0, band.first, dst_.w, band.second - band.first};
      SDL_Rect to{dst_.x, dst_.y + band.first, dst_.w, band.second - band.first};
      SDL_RenderCopy(renderer_, texture_, &src, &to);
      rects.push_back(to);
    }
    if (SDL_RenderFlush(renderer_) == 0 &&
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size())) == 0)
      return;
  }
  SDL_RenderPresent(renderer_);
}

void SdlVideo::PresentGpu(const std::vector<std::pair<int, int>>& runs) {
  for (const auto& run : runs) {
    for (int p = run.first * kScreenWidth; p < run.second * kScreenWidth; ++p) converted_[p] = lut_[last_picture_[p]];
    SDL_Rect rect{0, run.first, kScreenWidth, run.second - run.first};
    SDL_UpdateTexture(texture_, &rect, &converted_[static_cast<size_t>(run.first) * kScreenWidth],
                      kScreenWidth * 4);
  }
  SDL_SetRenderTarget(renderer_, upscaled_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_Rect dst{dst_.x, dst_.y, dst_.w, dst_.h};
  SDL_RenderCopy(renderer_, upscaled_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

}  // namespace pc
