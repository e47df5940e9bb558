// The least an SDL program does to show a first 1024x576 picture (one flat
// colour, so that the probe sees a drawn picture): the baseline for the time
// from launch to the first present of a drawn picture.
#include <SDL.h>
#include <stdint.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("first", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1024, 576, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : NULL;
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 1024, 576) : NULL;
  uint32_t* pixels = malloc(1024 * 576 * 4);
  if (!texture || !pixels) return 1;
  for (int i = 0; i < 1024 * 576; ++i) pixels[i] = 0xFF204060u;
  SDL_UpdateTexture(texture, NULL, pixels, 1024 * 4);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, NULL, NULL);
  SDL_RenderPresent(renderer);
  SDL_Event event;
  while (SDL_WaitEvent(&event) && event.type != SDL_QUIT) {
  }
  free(pixels);
  SDL_Quit();
  return 0;
}
