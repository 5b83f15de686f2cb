// A second yardstick for the window show's CPU use, written apart from sdl_reference.cpp and the
// other way round where there is a choice: a 256-colour 320x200 picture (a palette that turns
// every frame) converted to 32 bits and scaled into the window surface (SDL scales only between
// surfaces of one format) at 60 frames a second on SDL's millisecond clock, and a 48 kHz stereo
// 16-bit stream queued from the main loop.
//   sdl_plain SECONDS
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  const Uint32 ms = Uint32((argc > 1 ? std::atof(argv[1]) : 60) * 1000);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("plain", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 960, 720, 0);
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, 320, 200, 8, SDL_PIXELFORMAT_INDEX8);
  if (!window || !picture) return 1;
  SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, 320, 200, 32, SDL_GetWindowSurface(window)->format->format);
  for (int i = 0; i < 320 * 200; ++i) static_cast<Uint8*>(picture->pixels)[(i / 320) * picture->pitch + i % 320] = Uint8(i * 7);
  SDL_AudioSpec want{}, have{};
  want.freq = 48000, want.format = AUDIO_S16SYS, want.channels = 2, want.samples = 1024;
  SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audio) SDL_PauseAudioDevice(audio, 0);
  std::vector<int16_t> sound(2 * 800);
  SDL_Color colours[256];
  const Uint32 start = SDL_GetTicks();
  for (Uint32 frame = 0; SDL_GetTicks() - start < ms; ++frame) {
    for (SDL_Event e; SDL_PollEvent(&e);) {
      if (e.type == SDL_QUIT) return 0;
    }
    for (int c = 0; c < 256; ++c) colours[c] = {Uint8(c + frame), Uint8(c * 3), Uint8(255 - c), 255};
    SDL_SetPaletteColors(picture->format->palette, colours, 0, 256);
    if (SDL_BlitSurface(picture, nullptr, rgb, nullptr) != 0) return 1;
    if (SDL_BlitScaled(rgb, nullptr, SDL_GetWindowSurface(window), nullptr) != 0) return 1;
    SDL_UpdateWindowSurface(window);
    for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = int16_t(((frame * 800 + i / 2) % 109) * 200 - 10900);
    if (audio && SDL_GetQueuedAudioSize(audio) < 48000 * 4 / 10) SDL_QueueAudio(audio, sound.data(), Uint32(sound.size() * 2));
    const Uint32 due = start + (frame + 1) * 1000 / 60, now = SDL_GetTicks();
    if (due > now) SDL_Delay(due - now);
  }
  SDL_CloseAudioDevice(audio);
  SDL_Quit();
  return 0;
}
