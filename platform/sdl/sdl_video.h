// The window of mode 13h: display memory through the DAC, shown with sharp pixels (an
// integer nearest-neighbour upscale, then a linear fit to the window), letterboxed in black,
// at 4:3 unless aspect correction is off. The renderer is the cheapest good one here: an
// accelerated one scales on the GPU; SDL's software renderer (also picked instead of a
// software-rasterised OpenGL) gets the same picture from a CPU scaler that redoes only the
// rows that changed (platform/sharp_scaler.h).
// Depends on: platform/sharp_scaler.h, platform/vga.h (sizes). Owns: no globals.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/sharp_scaler.h"
#include "platform/vga.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_PixelFormat;

namespace pc {

struct VideoSettings {
  int scale = 3;            // window size: scale x 320 by scale x 240 (200 without aspect)
  bool fullscreen = false;  // start on the whole desktop
  bool aspect = true;       // 4:3, pixels 1.2 times as tall as wide
  bool verbose = false;     // log choices on stderr
  PictureRect place;        // the window's size and place when the game last ended (w 0: none)
};

class SdlVideo {
 public:
  explicit SdlVideo(const VideoSettings& settings) : settings_(settings) {}
  ~SdlVideo() { Close(); }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

  bool Open();
  //   opens the window with a black picture; false with one line on stderr when it cannot
  void Close();
  //   closes the window
  bool open() const { return window_ != nullptr; }
  //   true while the window is open
  void Show(const uint8_t* picture, const std::array<uint8_t, Vga::kColours * 3>& dac, uint8_t pel_mask);
  //   presents picture (kScreenBytes palette indices) through dac and pel_mask, unless
  //   neither changed since the last time and nothing asked for a redraw
  void ToggleFullscreen();
  //   between the desktop's full screen and the window, with a window manager or without one
  void Invalidate() { full_ = true; }
  //   the window was exposed or resized: the next Show presents everything
  void RenderReset(bool device_lost);
  //   the renderer lost its target textures (or, device_lost, all textures)
  PictureRect WindowedPlace() const;
  //   the open window's size and place out of full screen (its last before full screen
  //   while it is); w 0 when there is no window or nothing is known

 private:
  bool CreateRenderer();
  void SetFullscreen(bool on);
  void SetIcon();
  bool Configure();
  void DestroyTextures();
  void BuildLut(const std::array<uint8_t, Vga::kColours * 3>& dac, uint8_t pel_mask);
  void PresentCpu(const std::vector<std::pair<int, int>>& runs);
  void PresentGpu(const std::vector<std::pair<int, int>>& runs);

  VideoSettings settings_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  bool software_ = false;     // SDL's software renderer: the window keeps what was drawn
  bool gpu_scaling_ = false;  // scale with textures on the GPU, not with the CPU scaler
  int decided_ = -1;          // renderer chosen once: -1 not yet, 0 default, 1 software
  std::string renderer_name_;
  bool fullscreen_ = false;      // the window covers its display
  bool own_fullscreen_ = false;  // and does so by its own size and place (no window manager)
  PictureRect windowed_;         // the window's place and size before that

  uint32_t format_ = 0;                 // the textures' SDL pixel format
  SDL_PixelFormat* pixel_format_ = nullptr;
  SDL_Texture* texture_ = nullptr;      // CPU path: the scaled picture; GPU: 320 x 200
  SDL_Texture* upscaled_ = nullptr;     // GPU path: the whole-factor upscale
  int out_w_ = 0, out_h_ = 0;           // drawable size the textures were made for
  PictureRect dst_;                     // the picture's place in the drawable

  SharpScaler scaler_;
  std::array<uint32_t, Vga::kColours> lut_{};          // palette index to pixel
  std::vector<uint32_t> converted_;                    // GPU path: the picture through lut_
  std::array<uint8_t, kScreenBytes> last_picture_{};   // what the window shows
  std::array<uint8_t, Vga::kColours * 3> last_dac_{};
  uint8_t last_mask_ = 0;
  bool lut_valid_ = false;
  bool full_ = true;          // the next Show redraws everything
};

}  // namespace pc
