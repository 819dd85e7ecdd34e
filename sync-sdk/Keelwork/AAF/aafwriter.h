// AAF timeline writer for Avid Media Composer: a sync result becomes a composition "<name>
// SyncMap" plus, per media file, a physical, a file and a master source mob, written through
// the AAF interface library (libcom-api) that the writer loads at run time.
//
// Use: one writer per engine; each export calls newFile, writeData and closeFile in that
// order on one thread. The writer has no locks; two exports must not use it at once.
// Failure convention: every operation returns errorCode (negative = failure). The first
// negative result sticks for the rest of the export: later operations return it at once and
// the open file is closed unsaved, leaving nothing on disk. The next newFile starts clean;
// only a failed library load lasts for the writer's life.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "aafcom/aafInterfaces.h"
#include "common/define.h"
#include "syncRecords.h"
#include "syncSetting.h"

class AAFWriter {
public:
    // AMALink: media linked where it lies, physical sources carry a tape descriptor.
    // BatchImport: physical sources carry an import descriptor.
    enum AAFType : int32_t { AMALink = 0, BatchImport = 1 };

    // Loads the AAF library from aafSDKPath, else "libcom-api.so" in the executable's folder.
    // Never throws; a failed load leaves a negative error code.
    explicit AAFWriter(const std::string& aafSDKPath);
    // Drops an open file unsaved, then unloads the library when this writer loaded it.
    ~AAFWriter();
    AAFWriter(const AAFWriter&) = delete;
    AAFWriter& operator=(const AAFWriter&) = delete;

    int32_t getErrorCode() const { return errorCode; }
    // Why the current export failed: the system's text when creating or saving the file failed
    // for the destination (e.g. "No space left on device"), else the library's or the writer's
    // own; empty while nothing failed.
    const std::string& getErrorReason() const { return errorReason; }

    // Opens a new AAF file at filePath (UTF-8). Null texts take the built-in product
    // identification ("Velmora Sync Studio", "0.0.1", "Brannick"). Throws std::range_error
    // for a text that is not valid UTF-8.
    int32_t newFile(const std::string& filePath, const char* productVersion, const char* productName,
                    const char* companyName);
    // Writes the composition and the source mobs of info into the open file. -1 for a frame
    // rate that is not a standard rate or a result without tracks.
    int32_t writeData(const SyncInfo& info, const std::string& name, float fps, bool isLinearTimeMode,
                      bool isDF, AAFType type);
    // Saves and closes the open file; after a failure, closes it unsaved and returns the code.
    int32_t closeFile();

private:
    using MasterMobIds = std::map<std::string, aafMobID_t>;

    int32_t makePhysicalAndFileAndMasterMob(const std::shared_ptr<MediaFileInfo>& info, aafMobID_t* masterMobId);
    int32_t makePhysicalSourceMob(const std::shared_ptr<MediaFileInfo>& info, aafMobID_t* mobId, IAAFMob** mob);
    int32_t makeFileSourceMob(const std::shared_ptr<MediaFileInfo>& info, int64_t frameLength, aafMobID_t* mobId,
                              IAAFMob** mob);
    int32_t makeMasterMob(const std::shared_ptr<MediaFileInfo>& info, aafMobID_t* mobId, IAAFMob** mob);
    int32_t makeCDCIDescriptor(int64_t length, aafRational_t sampleRate, uint32_t width, uint32_t height,
                               const std::string& uri, aafRational_t aspectRatio, const aafUID_t& containerId,
                               int32_t componentWidth, uint32_t horizontalSubsampling,
                               IAAFFileDescriptor** descriptor);
    int32_t makePCMDescriptor(uint32_t averageBytesPerSecond, uint32_t blockAlign, aafRational_t audioSamplingRate,
                              uint32_t channelCount, int8_t dialNorm, uint32_t quantizationBits,
                              aafRational_t sampleRate, int64_t length, const aafUID_t& containerId,
                              const std::string& uri, IAAFFileDescriptor** descriptor);
    int32_t setEssenceDescription_Tape(IAAFSourceMob* sourceMob, const std::string& uri);
    int32_t setEssenceDescription_Import(IAAFSourceMob* sourceMob, const std::string& uri);
    int32_t attachLocatedDescriptor(IAAFSourceMob* sourceMob, IUnknown* descriptor, const std::string& uri);
    int32_t appendNetworkLocator(IAAFEssenceDescriptor* descriptor, const std::string& uri);
    int32_t appendTimelineMobSlot_TimeCode(IAAFMob* mob, const std::string& name, aafSlotID_t slotId,
                                           int64_t length, int64_t startFrame, uint16_t fps,
                                           uint32_t physicalNumber, aafRational_t editRate, bool drop,
                                           int64_t origin);
    int32_t appendTimelineMobSlot_SourceClip(IAAFMob* mob, const std::string& name, aafSlotID_t slotId,
                                             const aafUID_t& dataDefId, int64_t length,
                                             const aafMobID_t* sourceMobId, aafSlotID_t sourceSlotId,
                                             int64_t start, uint32_t physicalNumber, aafRational_t editRate,
                                             int64_t origin);
    int32_t appendComponent_TimelineSlot(IAAFMob* mob, const VectorSyncFileInfo& segments, float rate,
                                         bool isVideo, aafSlotID_t slotId, uint32_t physicalNumber,
                                         int64_t length, const MasterMobIds& masterMobIds, bool fillerOnly);
    int32_t appendComponent_SourceClip(IAAFSequence* sequence, const aafUID_t& dataDefId, int64_t length,
                                       const aafMobID_t* sourceMobId, aafSlotID_t sourceSlotId, int64_t start);
    int32_t appendComponent_Filler(IAAFSequence* sequence, const aafUID_t& dataDefId, int64_t length);
    // Closes and releases the open file, if any, without saving it.
    void discardFile() noexcept;
    // Removes the staging folder of the current export with what is left in it.
    void removeStaging() noexcept;
    // Records the reason of a failed library call; systemError is errno right after the call.
    void noteFailure(int32_t code, int systemError);

    int32_t errorCode = 0;
    std::string errorReason;
    int32_t errorLine = 0;
    float compositionFps = 0.0f;
    std::wstring filePath;      // where the library writes: inside stagingFolder
    std::string targetPath;     // where the finished file goes
    std::string stagingFolder;  // hidden, beside the target; empty while no export is open
    IAAFFile* file = nullptr;
    IAAFHeader* header = nullptr;
    IAAFDictionary* dictionary = nullptr;
    AAFType aafType = AMALink;
    SyncSetting setting;         // defaults until the first writeData
    bool libraryLoaded = false;  // this writer's load succeeded, so it unloads

public:
    // The locator URI of a media path: "file://" + the path, without a leading "/Volumes" folder.
    static std::string makeResourceUri(const std::string& path);
};

// The library's text for a failure code, as UTF-8; "" for a code that is not negative.
std::string getErrorCodeMessage(int32_t code);
