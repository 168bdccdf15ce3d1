#pragma once
// The game's RenderWare layouts written out by their offsets, for the render
// tests of the DLL host: frames with their children and meshes in a test
// memory block below the DLL, matrices and their composition, and the log
// reader. Checking the DLL's own structures against these is the point.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"

namespace dllhost {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool LogHas(const std::string& log, const std::string& text) { return log.find(" " + text + "\r\n") != std::string::npos; }

// The game's layouts, written out here by their offsets so that the DLL's
// own structures are checked against them.
struct Matrix {
  float m[16];  // right, flags, up, pad, at, pad, pos, pad
};
inline Matrix Translation(float x, float y, float z) {
  Matrix r{};
  r.m[0] = 1;
  r.m[5] = 1;
  r.m[10] = 1;
  r.m[12] = x;
  r.m[13] = y;
  r.m[14] = z;
  return r;
}
inline Matrix Compose(const Matrix& p, const Matrix& l) {
  Matrix w = l;
  for (int row : {0, 4, 8, 12}) {
    for (int k = 0; k < 3; ++k)
      w.m[row + k] = p.m[0 + k] * l.m[row] + p.m[4 + k] * l.m[row + 1] + p.m[8 + k] * l.m[row + 2] + (row == 12 ? p.m[12 + k] : 0);
  }
  return w;
}

inline uint8_t g_memory[0x10000] __attribute__((aligned(16)));
inline uint32_t g_next = 0;
inline uint8_t* Take(uint32_t bytes) {
  uint8_t* p = g_memory + g_next;
  g_next += (bytes + 15) & ~15u;
  if (g_next > sizeof(g_memory)) FailNow(__FILE__, __LINE__, "test memory exhausted");
  return p;
}
inline uint32_t Addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
template <class T>
inline void Put(uint8_t* base, uint32_t offset, T v) {
  std::memcpy(base + offset, &v, sizeof v);
}
template <class T>
inline T Get(uint32_t address) {
  T v;
  std::memcpy(&v, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), sizeof v);
  return v;
}

// An RwFrame: parent +0x04, modelling matrix +0x10, object list head +0x90,
// first child +0x98, next sibling +0x9C.
inline uint8_t* NewFrame(const Matrix& modelling, uint8_t* parent) {
  uint8_t* f = Take(0xA0);
  std::memcpy(f + 0x10, &modelling, 64);
  Put(f, 0x90, Addr(f + 0x90));
  Put(f, 0x94, Addr(f + 0x90));
  if (parent) {
    Put(f, 0x04, Addr(parent));
    uint32_t child = Get<uint32_t>(Addr(parent + 0x98));
    if (!child) {
      Put(parent, 0x98, Addr(f));
    } else {
      while (Get<uint32_t>(child + 0x9C)) child = Get<uint32_t>(child + 0x9C);
      Put(reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(child)), 0x9C, Addr(f));
    }
  }
  return f;
}

// A rendered atomic in the frame's list (type 1, flags 0x04, link +0x08,
// geometry +0x18) with a geometry (vertex count +0x14, morph targets +0x18 and
// +0x5C; the first target's vertices at +0x14).
inline void AddMesh(uint8_t* frame, const std::vector<float>& xyz) {
  uint8_t* atomic = Take(0x20);
  atomic[0] = 1;
  atomic[2] = 0x04;
  Put(atomic, 0x04, Addr(frame));
  Put(atomic, 0x08, Addr(frame + 0x90));  // next: the head (one object)
  Put(atomic, 0x0C, Addr(frame + 0x90));
  Put(frame, 0x90, Addr(atomic + 0x08));
  Put(frame, 0x94, Addr(atomic + 0x08));
  uint8_t* geometry = Take(0x60);
  uint8_t* target = Take(0x20);
  uint8_t* vertices = Take(static_cast<uint32_t>(xyz.size() * 4));
  std::memcpy(vertices, xyz.data(), xyz.size() * 4);
  Put(target, 0x14, Addr(vertices));
  Put(geometry, 0x14, static_cast<int32_t>(xyz.size() / 3));
  Put(geometry, 0x18, int32_t{1});
  Put(geometry, 0x5C, Addr(target));
  Put(atomic, 0x18, Addr(geometry));
}

inline Matrix World(uint32_t frame) {
  Matrix m = Get<Matrix>(frame + 0x10);
  for (uint32_t p = Get<uint32_t>(frame + 0x04); p; p = Get<uint32_t>(p + 0x04)) m = Compose(Get<Matrix>(p + 0x10), m);
  return m;
}


}  // namespace dllhost
