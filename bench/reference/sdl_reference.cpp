// The yardstick for the window show's CPU use: the least a program that looks like it can do.
// A 960x720 window, a 320x200 picture that changes every frame, scaled into the window's own
// surface with SDL_BlitScaled at 60 frames a second, and a 48 kHz stereo sound stream.
//   sdl_reference SECONDS
#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr int kWindowWidth = 960, kWindowHeight = 720;
constexpr int kFps = 60;

void tone(void* userdata, Uint8* bytes, int length) {
  auto* phase = static_cast<double*>(userdata);
  auto* out = reinterpret_cast<float*>(bytes);
  int frames = length / int(2 * sizeof(float));
  for (int i = 0; i < frames; ++i) {
    float s = float(0.1 * std::sin(*phase));
    *phase += 2 * 3.14159265358979 * 440.0 / 48000.0;
    out[2 * i] = out[2 * i + 1] = s;
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  // The window's surface as X11 shared memory, not a texture of a GPU rasteriser running on the
  // CPU: the cheap way on a virtual X server, as the show's window does there.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth,
                                        kWindowHeight, 0);
  if (!window) return 1;
  // In the window's own format, so that the blit only scales.
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_GetWindowSurface(window)->format->format);
  double phase = 0;
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = &tone;
  want.userdata = &phase;
  SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audio) SDL_PauseAudioDevice(audio, 0);

  Uint64 start = SDL_GetPerformanceCounter();
  Uint64 hz = SDL_GetPerformanceFrequency();
  for (int frame = 0;; ++frame) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) seconds = 0;
    }
    if (double(SDL_GetPerformanceCounter() - start) / double(hz) >= seconds) break;
    // A moving gradient: every pixel changes every frame.
    SDL_LockSurface(picture);
    for (int y = 0; y < kHeight; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(picture->pixels) + y * picture->pitch);
      for (int x = 0; x < kWidth; ++x) row[x] = uint32_t((x + frame) & 0xFF) << 16 | uint32_t((y + frame) & 0xFF) << 8;
    }
    SDL_UnlockSurface(picture);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    SDL_BlitScaled(picture, nullptr, surface, nullptr);
    SDL_UpdateWindowSurface(window);
    // To the next sixtieth of a second.
    Uint64 due = start + Uint64(frame + 1) * hz / kFps;
    Uint64 now = SDL_GetPerformanceCounter();
    if (due > now) SDL_Delay(Uint32((due - now) * 1000 / hz));
  }
  if (audio) SDL_CloseAudioDevice(audio);
  SDL_FreeSurface(picture);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
