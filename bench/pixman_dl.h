// pixman, the anchor of the pixel benchmarks, found at run time
// (libpixman-1-0; listed for the pages module) so that the benchmarks build
// without it. The few entry points and codes used, as the library publishes
// them.
#pragma once
#include <dlfcn.h>

#include <cstdint>

struct pixman_image_t;
constexpr int kPixmanOpSrc = 1;
constexpr int kPixmanOpOver = 3;
constexpr int kPixmanFilterBilinear = 4;
constexpr int kPixmanX8r8g8b8 = (32 << 24) | (2 << 16) | (0 << 12) | (8 << 8) | (8 << 4) | 8;
constexpr int kPixmanA8 = (8 << 24) | (1 << 16) | (8 << 12);

// A projective transform of destination to source coordinates, 16.16.
struct TPixmanTransform {
  int32_t matrix[3][3];
};

struct TPixman {
  pixman_image_t* (*create)(int format, int width, int height, uint32_t* bits, int rowstride) = nullptr;
  void (*composite)(int op, pixman_image_t* src, pixman_image_t* mask, pixman_image_t* dest, int32_t srcX,
                    int32_t srcY, int32_t maskX, int32_t maskY, int32_t destX, int32_t destY, int32_t width,
                    int32_t height) = nullptr;
  int (*unref)(pixman_image_t* image) = nullptr;
  int (*setTransform)(pixman_image_t* image, const TPixmanTransform* transform) = nullptr;
  int (*setFilter)(pixman_image_t* image, int filter, const int32_t* params, int count) = nullptr;
  bool Load() {
    void* lib = dlopen("libpixman-1.so.0", RTLD_NOW);
    if (!lib) return false;
    create = reinterpret_cast<decltype(create)>(dlsym(lib, "pixman_image_create_bits"));
    composite = reinterpret_cast<decltype(composite)>(dlsym(lib, "pixman_image_composite32"));
    unref = reinterpret_cast<decltype(unref)>(dlsym(lib, "pixman_image_unref"));
    setTransform = reinterpret_cast<decltype(setTransform)>(dlsym(lib, "pixman_image_set_transform"));
    setFilter = reinterpret_cast<decltype(setFilter)>(dlsym(lib, "pixman_image_set_filter"));
    return create && composite && unref && setTransform && setFilter;
  }
};
