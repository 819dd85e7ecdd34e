// Loader of the AAF interface library (libcom-api), opened at run time by path.
//
// A relative path is taken relative to the folder of the running executable, never to the
// current working folder, so that a library planted in whatever folder the program was
// started from cannot be loaded. Once loaded, the library stays until AAFUnload; a second
// AAFLoad while it is loaded fails with AAFRESULT_DLL_ALREADY_LOADED.
//
// Threads: the loader functions are serialised internally; the library's objects follow
// the threading rules of aafInterfaces.h.
#pragma once

#include "aafcom/aafInterfaces.h"

HRESULT AAFLoad(const char* dllName);
HRESULT AAFUnload();

// Forwarded to the loaded library; AAFRESULT_DLL_NOT_LOADED when none is loaded.
HRESULT AAFFileOpenNewModify(const aafCharacter* filePath, aafUInt32 modeFlags,
                             aafProductIdentification_t* ident, IAAFFile** file);
// Texts of the loader's own codes are answered here, the library's codes by the library.
HRESULT AAFResultToTextBufLen(AAFRESULT result, aafUInt32* bufLenInBytes);
HRESULT AAFResultToText(AAFRESULT result, aafCharacter* buffer, aafUInt32 bufLenInBytes);
