// The work that the benchmarks time, as plain functions, so that the timed
// loops and the instruction-count driver run exactly the same code.
#pragma once

#include <cstddef>
#include <string>

#include "bkZova.h"

constexpr std::size_t kWholeBuffer = 0;
constexpr std::size_t kChunkBytes = 64 * 1024;

// expat with the three handlers installed and empty: the floor. Fed in one
// buffer when `chunk` is kWholeBuffer, else in pieces of `chunk` bytes.
bool ParseWithExpatOnly(const std::string& text, std::size_t chunk);

// The detached root, or null when the document was refused.
ZovaTag* ParseWithZova(const std::string& text, std::size_t chunk);

// Wall-clock seconds of one parse and free of `text` by the library, or of
// the floor's parse when `floor`, fed as ParseWithExpatOnly says. A refused
// document ends the program: the timed loops have no figure to give then.
double SecondsOfOneRun(const std::string& text, std::size_t chunk, bool floor);

// Visits every tag through the exports, reading names, values, attributes
// and children; returns a checksum so that nothing is optimised away.
std::size_t WalkZovaTree(ZovaTag* root);

// Called while a peer's tree is complete and not yet freed, so that its
// size can be read.
struct BuiltProbe {
  void (*onBuilt)(void* context) = nullptr;
  void* context = nullptr;
  void Built() const {
    if (onBuilt != nullptr) onBuilt(context);
  }
};

// The peers, each parsing the text into its own tree and freeing it; false
// when the peer was not built in or refused the document. `why` names a
// refusal.
bool HavePugixml();
bool HaveTinyxml2();
bool HaveLibxml2();
bool ParseAndFreeWithPugixml(const std::string& text, std::string& why, const BuiltProbe& probe = {});
bool ParseAndFreeWithTinyxml2(const std::string& text, std::string& why, const BuiltProbe& probe = {});
bool ParseAndFreeWithLibxml2(const std::string& text, std::string& why, const BuiltProbe& probe = {});
