// Records, result codes and identifiers of the AAF interface layer (libcom-api).
//
// The layer is a shared library loaded at run time; this header and aafInterfaces.h are the
// whole contract between it and its callers. Characters are wide characters (32-bit code
// points on Linux and macOS); the layer stores them as UTF-16 in the file.
#pragma once

#include <cstdint>

typedef std::int32_t HRESULT;
typedef HRESULT AAFRESULT;

typedef wchar_t aafCharacter;
typedef std::int8_t aafInt8;
typedef std::int16_t aafInt16;
typedef std::int32_t aafInt32;
typedef std::int64_t aafInt64;
typedef std::uint8_t aafUInt8;
typedef std::uint16_t aafUInt16;
typedef std::uint32_t aafUInt32;
typedef std::int64_t aafLength_t;
typedef std::int64_t aafPosition_t;
typedef std::uint32_t aafSlotID_t;
typedef std::int32_t aafBoolean_t;
typedef aafUInt8 aafFrameLayout_t;
typedef aafUInt8 aafColorSiting_t;

inline constexpr aafBoolean_t kAAFFalse = 0;
inline constexpr aafBoolean_t kAAFTrue = 1;
inline constexpr aafFrameLayout_t kAAFFullFrame = 0;
inline constexpr aafColorSiting_t kAAFRec601 = 4;

// A 16-byte identifier: Data1-3 are numbers, Data4 bytes as written.
struct aafUID_t {
    aafUInt32 Data1;
    aafUInt16 Data2;
    aafUInt16 Data3;
    aafUInt8 Data4[8];
};
typedef aafUID_t IID;
typedef aafUID_t aafClassID_t;

inline bool operator==(const aafUID_t& a, const aafUID_t& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}

// A 32-byte mob identifier (basic SMPTE UMID layout).
struct aafMobID_t {
    aafUInt8 SMPTELabel[12];
    aafUInt8 length;
    aafUInt8 instanceHigh;
    aafUInt8 instanceMid;
    aafUInt8 instanceLow;
    aafUID_t material;
};

struct aafRational_t {
    aafInt32 numerator;
    aafInt32 denominator;
};

struct aafSourceRef_t {
    aafMobID_t sourceID;  // all zero: no source
    aafSlotID_t sourceSlotID;
    aafPosition_t startTime;
};

struct aafTimecode_t {
    aafPosition_t startFrame;
    aafBoolean_t drop;
    aafUInt16 fps;
};

struct aafProductVersion_t {
    aafUInt16 major;
    aafUInt16 minor;
    aafUInt16 tertiary;
    aafUInt16 patchLevel;
    aafUInt8 type;
};

struct aafProductIdentification_t {
    aafCharacter* companyName;
    aafCharacter* productName;
    aafCharacter* productVersionString;
    aafUID_t productID;
    aafCharacter* platform;               // may be null
    aafProductVersion_t* productVersion;  // may be null
};

// Result codes. Negative means failure.
inline constexpr AAFRESULT AAFRESULT_SUCCESS = 0;
#define AAFCOM_RESULT(n) static_cast<AAFRESULT>(0x80120000u | (n))
inline constexpr AAFRESULT AAFRESULT_NOMEMORY = AAFCOM_RESULT(0x001);
inline constexpr AAFRESULT AAFRESULT_NULL_PARAM = AAFCOM_RESULT(0x002);
inline constexpr AAFRESULT AAFRESULT_INVALID_PARAM = AAFCOM_RESULT(0x003);
inline constexpr AAFRESULT AAFRESULT_NOT_IN_CURRENT_VERSION = AAFCOM_RESULT(0x004);
inline constexpr AAFRESULT AAFRESULT_BADOPEN = AAFCOM_RESULT(0x010);
inline constexpr AAFRESULT AAFRESULT_NOT_OPEN = AAFCOM_RESULT(0x011);
inline constexpr AAFRESULT AAFRESULT_CONTAINERWRITE = AAFCOM_RESULT(0x012);
inline constexpr AAFRESULT AAFRESULT_OBJECT_ALREADY_ATTACHED = AAFCOM_RESULT(0x020);
inline constexpr AAFRESULT AAFRESULT_DUPLICATE_MOBID = AAFCOM_RESULT(0x021);
inline constexpr AAFRESULT AAFRESULT_CLASS_NOT_FOUND = AAFCOM_RESULT(0x022);
inline constexpr AAFRESULT AAFRESULT_ABSTRACT_CLASS = AAFCOM_RESULT(0x023);
inline constexpr AAFRESULT AAFRESULT_OBJECT_NOT_FOUND = AAFCOM_RESULT(0x024);
inline constexpr AAFRESULT AAFRESULT_NOINTERFACE = AAFCOM_RESULT(0x025);
inline constexpr AAFRESULT AAFRESULT_REQUIRED_PROPERTY_MISSING = AAFCOM_RESULT(0x026);
inline constexpr AAFRESULT AAFRESULT_PROPERTY_TOO_LARGE = AAFCOM_RESULT(0x027);
inline constexpr AAFRESULT AAFRESULT_WRONG_CLASS = AAFCOM_RESULT(0x028);
inline constexpr AAFRESULT AAFRESULT_SMALLBUF = AAFCOM_RESULT(0x030);
inline constexpr AAFRESULT AAFRESULT_RESULT_NOT_RECOGNIZED = AAFCOM_RESULT(0x031);
inline constexpr AAFRESULT AAFRESULT_INTERNAL_ERROR = AAFCOM_RESULT(0x03f);
// Answered by the loader of the caller's side, never by the library.
inline constexpr AAFRESULT AAFRESULT_DLL_LOAD_FAILURE = AAFCOM_RESULT(0x040);
inline constexpr AAFRESULT AAFRESULT_DLL_SYMBOL_NOT_FOUND = AAFCOM_RESULT(0x041);
inline constexpr AAFRESULT AAFRESULT_DLL_ALREADY_LOADED = AAFCOM_RESULT(0x042);
inline constexpr AAFRESULT AAFRESULT_DLL_NOT_LOADED = AAFCOM_RESULT(0x043);
inline constexpr AAFRESULT AAFRESULT_DLL_INCOMPATIBLE = AAFCOM_RESULT(0x044);
#undef AAFCOM_RESULT

inline constexpr bool AAFRESULT_FAILED(AAFRESULT r) { return r < 0; }

// Version of this contract; the loader refuses a library that reports another one.
inline constexpr aafUInt32 kAAFComInterfaceVersion = 1;

// Class identifiers (the stored class AUIDs).
#define AAFCOM_CLASS(name, d3)                                                       \
    inline constexpr aafUID_t kAAFClassID_##name = {0x0d010101, 0x0101, d3,          \
                                                     {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x06, 0x01, 0x01}}
AAFCOM_CLASS(CompositionMob, 0x3500);
AAFCOM_CLASS(MasterMob, 0x3600);
AAFCOM_CLASS(SourceMob, 0x3700);
AAFCOM_CLASS(TimelineMobSlot, 0x3b00);
AAFCOM_CLASS(Sequence, 0x0f00);
AAFCOM_CLASS(SourceClip, 0x1100);
AAFCOM_CLASS(Filler, 0x0900);
AAFCOM_CLASS(Timecode, 0x1400);
AAFCOM_CLASS(NetworkLocator, 0x3200);
AAFCOM_CLASS(TapeDescriptor, 0x2e00);
AAFCOM_CLASS(ImportDescriptor, 0x4a00);
AAFCOM_CLASS(MultipleDescriptor, 0x4400);
AAFCOM_CLASS(CDCIDescriptor, 0x2800);
AAFCOM_CLASS(PCMDescriptor, 0x4800);
#undef AAFCOM_CLASS

// Data definitions, container definitions and other well-known identifiers.
inline constexpr aafUID_t kAAFDataDef_Picture = {0x01030202, 0x0100, 0x0000,
                                                 {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01}};
inline constexpr aafUID_t kAAFDataDef_Sound = {0x01030202, 0x0200, 0x0000,
                                               {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01}};
inline constexpr aafUID_t kAAFDataDef_Timecode = {0x01030201, 0x0100, 0x0000,
                                                  {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01}};
inline constexpr aafUID_t kAAFContainerDef_AAFKLV = {0x4b464141, 0x000d, 0x4d4f,
                                                     {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0xff}};
inline constexpr aafUID_t kAAFUsage_TopLevel = {0x0d010102, 0x0101, 0x0700,
                                                {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01}};
inline constexpr aafUID_t kAAFCompressionQuality = {0xc146bde1, 0x4c0d, 0x11d3,
                                                    {0xbf, 0xdc, 0x00, 0x10, 0x4b, 0xc9, 0x15, 0x6d}};
