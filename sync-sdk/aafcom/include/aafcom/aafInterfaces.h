// COM-style interfaces of the AAF interface layer (libcom-api).
//
// Reference counting: every interface pointer handed out carries one reference that the
// caller releases. Objects made by IAAFDictionary::CreateInstance are free until they are
// attached to a parent (a mob to the header, a slot to a mob, a component to a sequence, a
// descriptor or locator to its owner); an object can be attached once. The file keeps every
// attached object alive until IAAFFile::Close.
//
// Threads: an open file and all its objects belong to one thread at a time; the layer has
// no locks. Separate files may be used on separate threads.
#pragma once

#include "aafcom/aafTypes.h"

// The identifiers differ only in their first field, which takes n: IAAFMob with 0x10 gets
// 0x5a7c0010. Two interfaces given the same n could not be told apart by QueryInterface, so a new
// one needs an unused number.
#define AAFCOM_IID(name, n)                                           \
    inline constexpr IID IID_##name = {0x5a7c0000u + (n), 0x4b1e, 0x4d0a, \
                                       {0x9c, 0x3f, 0x56, 0x45, 0x4c, 0x4d, 0x4f, 0x52}}
AAFCOM_IID(IUnknown, 0x00);
AAFCOM_IID(IAAFFile, 0x01);
AAFCOM_IID(IAAFHeader, 0x02);
AAFCOM_IID(IAAFDictionary, 0x03);
AAFCOM_IID(IAAFClassDef, 0x04);
AAFCOM_IID(IAAFDataDef, 0x05);
AAFCOM_IID(IAAFContainerDef, 0x06);
AAFCOM_IID(IAAFMob, 0x10);
AAFCOM_IID(IAAFMob2, 0x11);
AAFCOM_IID(IAAFCompositionMob, 0x12);
AAFCOM_IID(IAAFMasterMob, 0x13);
AAFCOM_IID(IAAFSourceMob, 0x14);
AAFCOM_IID(IAAFMobSlot, 0x20);
AAFCOM_IID(IAAFTimelineMobSlot, 0x21);
AAFCOM_IID(IAAFComponent, 0x30);
AAFCOM_IID(IAAFComponent2, 0x31);
AAFCOM_IID(IAAFSegment, 0x32);
AAFCOM_IID(IAAFSequence, 0x33);
AAFCOM_IID(IAAFSourceClip, 0x34);
AAFCOM_IID(IAAFFiller, 0x35);
AAFCOM_IID(IAAFTimecode, 0x36);
AAFCOM_IID(IAAFEssenceDescriptor, 0x40);
AAFCOM_IID(IAAFFileDescriptor, 0x41);
AAFCOM_IID(IAAFDigitalImageDescriptor, 0x42);
AAFCOM_IID(IAAFCDCIDescriptor2, 0x43);
AAFCOM_IID(IAAFSoundDescriptor, 0x44);
AAFCOM_IID(IAAFPCMDescriptor, 0x45);
AAFCOM_IID(IAAFMultipleDescriptor, 0x46);
AAFCOM_IID(IAAFTapeDescriptor, 0x47);
AAFCOM_IID(IAAFImportDescriptor, 0x48);
AAFCOM_IID(IAAFLocator, 0x50);
AAFCOM_IID(IAAFNetworkLocator, 0x51);
#undef AAFCOM_IID

// Every interface below derives directly from this one, not from a related interface. An
// IAAFSequence pointer therefore does not convert to IAAFSegment or IAAFComponent; ask the object
// for the other interface with QueryInterface instead of casting.
class IUnknown {
public:
    // The void** hides the pointer's type, so iid must name the same interface as the variable
    // whose address is passed.
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual aafUInt32 AddRef() = 0;
    virtual aafUInt32 Release() = 0;

protected:
    // Protected, so deleting through an IUnknown pointer does not compile and lifetime stays with
    // Release. It is not virtual because a virtual destructor would add entries to the method
    // table that callers and library must agree on.
    ~IUnknown() = default;
};

class IAAFHeader;
class IAAFDictionary;
class IAAFClassDef;
class IAAFDataDef;
class IAAFContainerDef;
class IAAFMob;
class IAAFMobSlot;
class IAAFTimelineMobSlot;
class IAAFSegment;
class IAAFComponent;
class IAAFEssenceDescriptor;
class IAAFFileDescriptor;
class IAAFLocator;

class IAAFFile : public IUnknown {
public:
    virtual HRESULT GetHeader(IAAFHeader** header) = 0;
    // Writes the whole file; the target appears complete or not at all.
    virtual HRESULT Save() = 0;
    // Ends the session; objects not saved are dropped. No call but Release works afterwards.
    virtual HRESULT Close() = 0;
};

class IAAFHeader : public IUnknown {
public:
    // The dictionary is reached from the file through its header, and new objects are then made
    // from it.
    virtual HRESULT GetDictionary(IAAFDictionary** dictionary) = 0;
    // Takes the general mob interface, so a composition, master or source mob is first queried for
    // IAAFMob.
    virtual HRESULT AddMob(IAAFMob* mob) = 0;
};

class IAAFDictionary : public IUnknown {
public:
    // Makes a new object of a concrete class and returns the asked interface of it.
    virtual HRESULT CreateInstance(const aafUID_t& classId, const IID& iid, IUnknown** object) = 0;
    virtual HRESULT LookupClassDef(const aafUID_t& classId, IAAFClassDef** classDef) = 0;
    virtual HRESULT LookupDataDef(const aafUID_t& dataDefId, IAAFDataDef** dataDef) = 0;
    virtual HRESULT LookupContainerDef(const aafUID_t& containerId, IAAFContainerDef** containerDef) = 0;
};

class IAAFClassDef : public IUnknown {
public:
    // Needs no class id, as the definition already fixes the class. The result is typed IUnknown
    // but is the interface named by iid, so it is cast to that type.
    virtual HRESULT CreateInstance(const IID& iid, IUnknown** object) = 0;
};

// Has no methods of its own: it is looked up in the dictionary and passed on to components and
// sequences.
class IAAFDataDef : public IUnknown {};
class IAAFContainerDef : public IUnknown {};

class IAAFMob : public IUnknown {
public:
    virtual HRESULT GetMobID(aafMobID_t* mobId) = 0;
    virtual HRESULT SetName(const aafCharacter* name) = 0;
    virtual HRESULT AppendSlot(IAAFMobSlot* slot) = 0;
    // Does in one call what otherwise takes a new slot, its setters and AppendSlot. The returned
    // slot carries a reference that must be released even when the caller has no use for it.
    virtual HRESULT AppendNewTimelineSlot(const aafRational_t& editRate, IAAFSegment* segment,
                                          aafSlotID_t slotId, const aafCharacter* slotName,
                                          aafPosition_t origin, IAAFTimelineMobSlot** newSlot) = 0;
};

class IAAFMob2 : public IUnknown {
public:
    virtual HRESULT SetUsageCode(const aafUID_t& usageCode) = 0;
};

class IAAFCompositionMob : public IUnknown {
public:
    // Takes the name directly; the master and source mobs below are named through
    // IAAFMob::SetName.
    virtual HRESULT Initialize(const aafCharacter* name) = 0;
};

class IAAFMasterMob : public IUnknown {
public:
    virtual HRESULT Initialize() = 0;
};

class IAAFSourceMob : public IUnknown {
public:
    virtual HRESULT Initialize() = 0;
    // The kind of descriptor tells what the mob stands for, such as a media file, a tape or an
    // import source.
    virtual HRESULT SetEssenceDescriptor(IAAFEssenceDescriptor* descriptor) = 0;
};

class IAAFMobSlot : public IUnknown {
public:
    virtual HRESULT SetName(const aafCharacter* name) = 0;
    virtual HRESULT SetPhysicalNum(aafUInt32 number) = 0;
    virtual HRESULT SetSegment(IAAFSegment* segment) = 0;
    // Source clips refer to a slot by mob ID and slot ID, so the ID must be unique within its mob
    // and must match the references made to it.
    virtual HRESULT SetSlotID(aafSlotID_t slotId) = 0;
};

class IAAFTimelineMobSlot : public IUnknown {
public:
    virtual HRESULT Initialize() = 0;
    // Sets the unit for lengths and positions in the slot. Ten seconds are 250 units at 25/1 but
    // 480000 at 48000/1.
    virtual HRESULT SetEditRate(const aafRational_t& editRate) = 0;
    virtual HRESULT SetOrigin(aafPosition_t origin) = 0;
};

class IAAFComponent : public IUnknown {
public:
    virtual HRESULT SetLength(aafLength_t length) = 0;
    virtual HRESULT SetDataDef(IAAFDataDef* dataDef) = 0;
};

// Offers the same two calls as IAAFComponent but has its own identifier, so the two pointer types
// are not interchangeable.
class IAAFComponent2 : public IUnknown {
public:
    virtual HRESULT SetLength(aafLength_t length) = 0;
    virtual HRESULT SetDataDef(IAAFDataDef* dataDef) = 0;
};

// The type a slot accepts as its content: sequences, source clips, fillers and timecodes are
// queried for it before SetSegment.
class IAAFSegment : public IUnknown {};

class IAAFSequence : public IUnknown {
public:
    // Call before appending; the components must be of the same data kind as the sequence.
    virtual HRESULT Initialize(IAAFDataDef* dataDef) = 0;
    // Adds the component at the end; the sequence's length grows by the component's.
    virtual HRESULT AppendComponent(IAAFComponent* component) = 0;
};

class IAAFSourceClip : public IUnknown {
public:
    virtual HRESULT Initialize(IAAFDataDef* dataDef, const aafLength_t& length,
                               aafSourceRef_t sourceRef) = 0;
};

// A sequence stores no positions, so a gap has to be a component too. Clips at 0 to 100 and 150 to
// 200 need a filler of 50 between them, or the second would start at 100.
class IAAFFiller : public IUnknown {
public:
    virtual HRESULT Initialize(IAAFDataDef* dataDef, aafLength_t length) = 0;
};

class IAAFTimecode : public IUnknown {
public:
    virtual HRESULT Initialize(aafLength_t length, aafTimecode_t* timecode) = 0;
};

class IAAFEssenceDescriptor : public IUnknown {
public:
    virtual HRESULT AppendLocator(IAAFLocator* locator) = 0;
};

class IAAFFileDescriptor : public IUnknown {
public:
    virtual HRESULT SetSampleRate(const aafRational_t& rate) = 0;
    // Counted in units of the sample rate set above: 250 at 25/1 is ten seconds.
    virtual HRESULT SetLength(aafLength_t length) = 0;
    virtual HRESULT SetContainerFormat(IAAFContainerDef* container) = 0;
};

class IAAFDigitalImageDescriptor : public IUnknown {
public:
    virtual HRESULT SetCompression(const aafUID_t& compression) = 0;
    // Height comes before width, here and in the two views below. A 1920x1080 picture is passed as
    // (1080, 1920), and swapped arguments still compile.
    virtual HRESULT SetStoredView(aafUInt32 height, aafUInt32 width) = 0;
    virtual HRESULT SetSampledView(aafUInt32 height, aafUInt32 width, aafInt32 xOffset,
                                   aafInt32 yOffset) = 0;
    virtual HRESULT SetDisplayView(aafUInt32 height, aafUInt32 width, aafInt32 xOffset,
                                   aafInt32 yOffset) = 0;
    virtual HRESULT SetFrameLayout(aafFrameLayout_t layout) = 0;
    // The pointer carries no size, so count must equal the number of entries in lineMap.
    virtual HRESULT SetVideoLineMap(aafUInt32 count, const aafInt32* lineMap) = 0;
    virtual HRESULT SetImageAspectRatio(const aafRational_t& ratio) = 0;
    virtual HRESULT SetImageAlignmentFactor(aafUInt32 factor) = 0;
};

class IAAFCDCIDescriptor2 : public IUnknown {
public:
    virtual HRESULT Initialize() = 0;
    virtual HRESULT SetComponentWidth(aafInt32 width) = 0;
    // With the vertical factor this gives the chroma format: 4:2:2 is 2 and 1, 4:2:0 is 2 and 2.
    virtual HRESULT SetHorizontalSubsampling(aafUInt32 subsampling) = 0;
    virtual HRESULT SetVerticalSubsampling(aafUInt32 subsampling) = 0;
    virtual HRESULT SetColorSiting(aafColorSiting_t siting) = 0;
};

class IAAFSoundDescriptor : public IUnknown {
public:
    virtual HRESULT SetAudioSamplingRate(const aafRational_t& rate) = 0;
    virtual HRESULT SetChannelCount(aafUInt32 channels) = 0;
    virtual HRESULT SetQuantizationBits(aafUInt32 bits) = 0;
    virtual HRESULT SetAudioRefLevel(aafInt8 level) = 0;
    virtual HRESULT SetDialNorm(aafInt8 dialNorm) = 0;
};

class IAAFPCMDescriptor : public IUnknown {
public:
    virtual HRESULT Initialize() = 0;
    // Bytes of one sample across all channels. Two channels of 24 bits give 6, and at 48000 Hz the
    // average rate below is then 288000.
    virtual HRESULT SetBlockAlign(aafUInt32 blockAlign) = 0;
    virtual HRESULT SetAverageBPS(aafUInt32 bytesPerSecond) = 0;
};

class IAAFMultipleDescriptor : public IUnknown {
public:
    virtual HRESULT Initialize() = 0;
    // Takes the file descriptor interface, so a sound or picture descriptor is queried for it
    // first.
    virtual HRESULT AppendFileDescriptor(IAAFFileDescriptor* descriptor) = 0;
};

class IAAFTapeDescriptor : public IUnknown {
public:
    virtual HRESULT Initialize() = 0;
};

class IAAFImportDescriptor : public IUnknown {
public:
    virtual HRESULT Initialize() = 0;
};

class IAAFLocator : public IUnknown {
public:
    virtual HRESULT SetPath(const aafCharacter* path) = 0;
};

// Only initializes the object; the path is set through its IAAFLocator interface.
class IAAFNetworkLocator : public IUnknown {
public:
    virtual HRESULT Initialize() = 0;
};

// Entry points exported by the library under these C names.
extern "C" {
// These are pointer types, not declarations, so a program can look the functions up by name at run
// time without linking to the library.
typedef aafUInt32 (*AAFGetInterfaceVersionProc)();
typedef HRESULT (*AAFFileOpenNewModifyProc)(const aafCharacter* filePath, aafUInt32 modeFlags,
                                            aafProductIdentification_t* ident, IAAFFile** file);
// Gives the size for the buffer passed to the next call. It is in bytes, so divide by
// sizeof(aafCharacter) when allocating an array of characters.
typedef HRESULT (*AAFResultToTextBufLenProc)(AAFRESULT result, aafUInt32* bufLenInBytes);
typedef HRESULT (*AAFResultToTextProc)(AAFRESULT result, aafCharacter* buffer,
                                       aafUInt32 bufLenInBytes);
}
