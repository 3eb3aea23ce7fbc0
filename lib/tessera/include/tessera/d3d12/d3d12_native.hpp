// The Direct3D 12 declarations the back end is written against. On Windows they come from the Win32
// headers and directx-headers' d3d12.h; elsewhere directx-headers' adapter stands in for the Win32 types,
// so the back end's platform-free logic builds and is tested on any host. Nothing here calls Direct3D 12.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
// Must come first: it defines the Win32 types d3d12.h is written in.
#include <wsl/winadapter.h>
#endif

#include <d3d12.h>
#include <dxgiformat.h>
