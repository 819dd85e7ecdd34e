// One stored AAF object: its class, its properties, and every interface the layer hands out
// for objects of that class. Which interfaces an object answers depends on its class.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "aafcom/aafInterfaces.h"
#include "bytes.h"
#include "metaModel.h"

namespace aafcom {

// Private interface: lets the layer find its own object behind any interface pointer.
inline constexpr IID IID_AAFComObject = {0x5a7c00ff, 0x4b1e, 0x4d0a,
                                         {0x9c, 0x3f, 0x56, 0x45, 0x4c, 0x4d, 0x4f, 0x52}};

class Object;

struct Property {
    std::uint16_t pid = 0;
    std::uint8_t form = meta::kFormData;
    Value bytes;                    // data, weak-reference value, or weak-vector keys
    std::vector<Object*> objects;   // strong references, one counted reference each
    std::uint16_t tag = 0;          // weak vector
    std::uint16_t keyPid = 0;       // weak vector
    std::uint8_t keySize = 0;       // weak vector
};

// State shared by the header and the dictionary of one open file.
struct Session {
    bool open = true;
    std::set<std::vector<std::uint8_t>> mobIds;
};

class Object final : public IAAFHeader,
                     public IAAFDictionary,
                     public IAAFDataDef,
                     public IAAFContainerDef,
                     public IAAFMob,
                     public IAAFMob2,
                     public IAAFCompositionMob,
                     public IAAFMasterMob,
                     public IAAFSourceMob,
                     public IAAFMobSlot,
                     public IAAFTimelineMobSlot,
                     public IAAFComponent,
                     public IAAFComponent2,
                     public IAAFSegment,
                     public IAAFSequence,
                     public IAAFSourceClip,
                     public IAAFFiller,
                     public IAAFTimecode,
                     public IAAFEssenceDescriptor,
                     public IAAFFileDescriptor,
                     public IAAFDigitalImageDescriptor,
                     public IAAFCDCIDescriptor2,
                     public IAAFSoundDescriptor,
                     public IAAFPCMDescriptor,
                     public IAAFMultipleDescriptor,
                     public IAAFTapeDescriptor,
                     public IAAFImportDescriptor,
                     public IAAFLocator,
                     public IAAFNetworkLocator {
public:
    // A new object with one reference held by the caller.
    static Object* create(const meta::ClassModel* cls);
    static Object* create(const char* className);
    // The layer's object behind an interface pointer, or null for a foreign one.
    static Object* from(IUnknown* unknown);

    const meta::ClassModel* classModel() const { return cls_; }
    bool isA(const char* className) const;
    const std::vector<Property>& properties() const { return props_; }
    Property* find(std::uint16_t pid);
    const Property* find(std::uint16_t pid) const;

    // Property setters used inside the layer; the PID must belong to the class.
    void setData(std::uint16_t pid, const std::uint8_t* value, std::size_t size);
    void setData(std::uint16_t pid, const Bytes& value) { setData(pid, value.data(), value.size()); }
    void setData(std::uint16_t pid, const Value& value) { setData(pid, value.data(), value.size()); }
    void setWide(std::uint16_t pid, const aafCharacter* text);
    void setAscii(std::uint16_t pid, std::string_view text);
    void setAuid(std::uint16_t pid, const aafUID_t& id);
    void setU8(std::uint16_t pid, std::uint8_t v) { setData(pid, &v, 1); }
    void setU16(std::uint16_t pid, std::uint16_t v);
    void setU32(std::uint16_t pid, std::uint32_t v);
    void setI64(std::uint16_t pid, std::int64_t v);
    void setRational(std::uint16_t pid, const aafRational_t& r);
    void setTimeStampNow(std::uint16_t pid);
    void setWeakRef(std::uint16_t pid, std::uint16_t tag, std::uint16_t keyPid, const std::uint8_t* key,
                    std::size_t size);
    template <typename Key>
    void setWeakRef(std::uint16_t pid, std::uint16_t tag, std::uint16_t keyPid, const Key& key) {
        setWeakRef(pid, tag, keyPid, key.data(), key.size());
    }
    // Makes an empty strong collection (vector or set) when it is missing.
    Property& collection(std::uint16_t pid);
    // Owns child through pid (a strong reference, or appended to a vector or set).
    // Fails when the child already has an owner.
    HRESULT attach(std::uint16_t pid, Object* child);
    void setWeakVector(std::uint16_t pid, std::uint16_t tag, std::uint16_t keyPid,
                       std::uint8_t keySize, Bytes keys);

    void setSession(std::shared_ptr<Session> session) { session_ = std::move(session); }

    // IUnknown
    HRESULT QueryInterface(const IID& iid, void** object) override;
    aafUInt32 AddRef() override { return ++refs_; }
    aafUInt32 Release() override;

    // IAAFHeader
    HRESULT GetDictionary(IAAFDictionary** dictionary) override;
    HRESULT AddMob(IAAFMob* mob) override;
    // IAAFDictionary
    HRESULT CreateInstance(const aafUID_t& classId, const IID& iid, IUnknown** object) override;
    HRESULT LookupClassDef(const aafUID_t& classId, IAAFClassDef** classDef) override;
    HRESULT LookupDataDef(const aafUID_t& dataDefId, IAAFDataDef** dataDef) override;
    HRESULT LookupContainerDef(const aafUID_t& containerId, IAAFContainerDef** containerDef) override;
    // IAAFMob, IAAFMob2, mob kinds
    HRESULT GetMobID(aafMobID_t* mobId) override;
    HRESULT SetName(const aafCharacter* name) override;  // mob or slot
    HRESULT AppendSlot(IAAFMobSlot* slot) override;
    HRESULT AppendNewTimelineSlot(const aafRational_t& editRate, IAAFSegment* segment,
                                  aafSlotID_t slotId, const aafCharacter* slotName,
                                  aafPosition_t origin, IAAFTimelineMobSlot** newSlot) override;
    HRESULT SetUsageCode(const aafUID_t& usageCode) override;
    HRESULT Initialize(const aafCharacter* name) override;
    HRESULT Initialize() override;  // every class whose initialiser takes nothing
    HRESULT SetEssenceDescriptor(IAAFEssenceDescriptor* descriptor) override;
    // IAAFMobSlot, IAAFTimelineMobSlot
    HRESULT SetPhysicalNum(aafUInt32 number) override;
    HRESULT SetSegment(IAAFSegment* segment) override;
    HRESULT SetSlotID(aafSlotID_t slotId) override;
    HRESULT SetEditRate(const aafRational_t& editRate) override;
    HRESULT SetOrigin(aafPosition_t origin) override;
    // IAAFComponent(2), IAAFFileDescriptor
    HRESULT SetLength(aafLength_t length) override;  // component or file descriptor
    HRESULT SetDataDef(IAAFDataDef* dataDef) override;
    // Segments
    HRESULT Initialize(IAAFDataDef* dataDef) override;
    HRESULT AppendComponent(IAAFComponent* component) override;
    HRESULT Initialize(IAAFDataDef* dataDef, const aafLength_t& length,
                       aafSourceRef_t sourceRef) override;
    HRESULT Initialize(IAAFDataDef* dataDef, aafLength_t length) override;
    HRESULT Initialize(aafLength_t length, aafTimecode_t* timecode) override;
    // Descriptors and locators
    HRESULT AppendLocator(IAAFLocator* locator) override;
    HRESULT SetSampleRate(const aafRational_t& rate) override;
    HRESULT SetContainerFormat(IAAFContainerDef* container) override;
    HRESULT SetCompression(const aafUID_t& compression) override;
    HRESULT SetStoredView(aafUInt32 height, aafUInt32 width) override;
    HRESULT SetSampledView(aafUInt32 height, aafUInt32 width, aafInt32 xOffset,
                           aafInt32 yOffset) override;
    HRESULT SetDisplayView(aafUInt32 height, aafUInt32 width, aafInt32 xOffset,
                           aafInt32 yOffset) override;
    HRESULT SetFrameLayout(aafFrameLayout_t layout) override;
    HRESULT SetVideoLineMap(aafUInt32 count, const aafInt32* lineMap) override;
    HRESULT SetImageAspectRatio(const aafRational_t& ratio) override;
    HRESULT SetImageAlignmentFactor(aafUInt32 factor) override;
    HRESULT SetComponentWidth(aafInt32 width) override;
    HRESULT SetHorizontalSubsampling(aafUInt32 subsampling) override;
    HRESULT SetVerticalSubsampling(aafUInt32 subsampling) override;
    HRESULT SetColorSiting(aafColorSiting_t siting) override;
    HRESULT SetAudioSamplingRate(const aafRational_t& rate) override;
    HRESULT SetChannelCount(aafUInt32 channels) override;
    HRESULT SetQuantizationBits(aafUInt32 bits) override;
    HRESULT SetAudioRefLevel(aafInt8 level) override;
    HRESULT SetDialNorm(aafInt8 dialNorm) override;
    HRESULT SetBlockAlign(aafUInt32 blockAlign) override;
    HRESULT SetAverageBPS(aafUInt32 bytesPerSecond) override;
    HRESULT AppendFileDescriptor(IAAFFileDescriptor* descriptor) override;
    HRESULT SetPath(const aafCharacter* path) override;

private:
    explicit Object(const meta::ClassModel* cls) : cls_(cls) { props_.reserve(cls->storedRequired()); }
    ~Object();
    HRESULT setDataDefFrom(IUnknown* dataDef);
    Object* findDefinition(std::uint16_t setPid, const aafUID_t& id);

    const meta::ClassModel* cls_;
    aafUInt32 refs_ = 1;
    bool attached_ = false;
    std::shared_ptr<Session> session_;  // header and dictionary only
    std::vector<Property> props_;
};

// Interface of a class definition: makes objects of its class.
class ClassDefHandle final : public IAAFClassDef {
public:
    explicit ClassDefHandle(const meta::ClassModel* cls) : cls_(cls) {}
    HRESULT QueryInterface(const IID& iid, void** object) override;
    aafUInt32 AddRef() override { return ++refs_; }
    aafUInt32 Release() override;
    HRESULT CreateInstance(const IID& iid, IUnknown** object) override;

private:
    ~ClassDefHandle() = default;
    const meta::ClassModel* cls_;
    aafUInt32 refs_ = 1;
};

// A new object of a concrete, user-creatable class, asked through iid.
HRESULT createUserObject(const meta::ClassModel* cls, const IID& iid, IUnknown** object);

// Bytes of a fresh random (version 4) UUID in stored AUID layout.
aafUID_t randomAuid();

}  // namespace aafcom
