// The drop-file formats, as door.dropFormat numbers them.
#pragma once

#include <cstdint>

enum DropFormat : int16_t {
  NoDropFile = 0,
  PcboardSys = 1,
  UsersSys = 2,
  DoorSys = 3,
  CallinfoBbs = 4,
  ChainTxt = 5,
  DorinfoDef = 6,
  SfdoorsDat = 7,
  UserinfoDat = 8,
  GtuserBbs = 9,
  TribbsSys = 10,
  Door32Sys = 11,
  BbsdevDrp = 12,
};
