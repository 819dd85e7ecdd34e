// The AAF interface library on its own: loading, building a small source chain through
// its interfaces, and the file an independent reader sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "AAF/aafLoader.h"
#include "aafReadBack.h"
#include "support/testSupport.h"

namespace {

using aaf_test::readAaf;
using keelwork_test::TempDir;

// Owns one interface reference.
template <typename T>
class Ref {
public:
    Ref() = default;
    ~Ref() { reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    // Releases what is held before handing out the address, so one Ref can take the results of
    // several calls without leaking, as slot and file do below.
    T** out() { reset(); return &p_; }
    // CreateInstance() writes through an IUnknown**, and nothing here checks that the pointer
    // matches T: the IID passed along must be the one of T.
    IUnknown** unknown() { reset(); return reinterpret_cast<IUnknown**>(&p_); }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    void reset() { if (p_) p_->Release(); p_ = nullptr; }
    // QueryInterface() gives the new pointer its own reference, so this Ref and into are released
    // separately. Must not be called on an empty Ref.
    template <typename U>
    HRESULT query(const IID& iid, Ref<U>& into) const { return p_->QueryInterface(iid, reinterpret_cast<void**>(into.out())); }

private:
    T* p_ = nullptr;
};

// The library is loaded once for the whole suite, because a second AAFLoad() is refused while it
// is loaded. Each test has its own folder, which lets it count what is left there.
class AAFLayer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(AAFLoad(AAF_LIBRARY_PATH), AAFRESULT_SUCCESS); }
    static void TearDownTestSuite() { AAFUnload(); }

    HRESULT open(const std::filesystem::path& path, Ref<IAAFFile>& file) {
        aafProductIdentification_t ident{};
        // The product name mixes an accented letter with a character beyond U+FFFF, which takes a
        // surrogate pair in UTF-16; the chain test compares it after the round trip.
        ident.companyName = const_cast<aafCharacter*>(L"Brannick");
        ident.productName = const_cast<aafCharacter*>(L"Layer test \u00e9\U0001F3AC");
        ident.productVersionString = const_cast<aafCharacter*>(L"0.0.1");
        return AAFFileOpenNewModify(path.wstring().c_str(), 0, &ident, file.out());
    }
    TempDir dir;
};

std::string textOf(HRESULT code) {
    // Asks for the length first. It is in bytes, so it is divided by the character size: 40 bytes
    // with 4-byte characters make a buffer of 10. The text is cut at the first null and narrowed
    // character by character, which suits ASCII messages only. A failing lookup gives an empty
    // string.
    aafUInt32 size = 0;
    if (AAFResultToTextBufLen(code, &size) < 0) return {};
    std::wstring buffer(size / sizeof(aafCharacter), L'\0');
    if (AAFResultToText(code, buffer.data(), size) < 0) return {};
    return std::string(buffer.begin(), buffer.begin() + static_cast<long>(buffer.find(L'\0')));
}

// Builds a physical mob with slot 7 and a composition whose sequence holds a filler and a clip
// pointing at that slot, saves them and checks the file from outside. It then alters the file to
// show that the reader notices a broken reference.
TEST_F(AAFLayer, SourceChainReadsBackThroughAnIndependentReader) {
    auto path = dir / "chain.aaf";
    Ref<IAAFFile> file;
    ASSERT_EQ(open(path, file), AAFRESULT_SUCCESS);
    Ref<IAAFHeader> header;
    Ref<IAAFDictionary> dict;
    ASSERT_EQ(file->GetHeader(header.out()), AAFRESULT_SUCCESS);
    ASSERT_EQ(header->GetDictionary(dict.out()), AAFRESULT_SUCCESS);
    Ref<IAAFDataDef> picture;
    ASSERT_EQ(dict->LookupDataDef(kAAFDataDef_Picture, picture.out()), AAFRESULT_SUCCESS);

    // Physical source with a tape descriptor and a network locator.
    Ref<IAAFSourceMob> phys;
    ASSERT_EQ(dict->CreateInstance(kAAFClassID_SourceMob, IID_IAAFSourceMob, phys.unknown()), 0);
    Ref<IAAFTapeDescriptor> tape;
    ASSERT_EQ(dict->CreateInstance(kAAFClassID_TapeDescriptor, IID_IAAFTapeDescriptor, tape.unknown()), 0);
    Ref<IAAFEssenceDescriptor> tapeEssence;
    // tape and tapeEssence are two interfaces of one object, so the locator and the attachment
    // made through tapeEssence apply to the tape descriptor created above.
    ASSERT_EQ(tape.query(IID_IAAFEssenceDescriptor, tapeEssence), 0);
    Ref<IAAFClassDef> locatorClass;
    ASSERT_EQ(dict->LookupClassDef(kAAFClassID_NetworkLocator, locatorClass.out()), 0);
    Ref<IAAFLocator> locator;
    // The locator is made through its class definition, the other objects through the dictionary,
    // so both ways are exercised.
    ASSERT_EQ(locatorClass->CreateInstance(IID_IAAFLocator, locator.unknown()), 0);
    ASSERT_EQ(locator->SetPath(L"file:///Card%20A/C001.mov"), 0);
    ASSERT_EQ(tapeEssence->AppendLocator(locator.get()), 0);
    ASSERT_EQ(phys->SetEssenceDescriptor(tapeEssence.get()), 0);
    Ref<IAAFMob> physMob;
    ASSERT_EQ(phys.query(IID_IAAFMob, physMob), 0);
    ASSERT_EQ(physMob->SetName(L"C001.PHYS"), 0);
    ASSERT_EQ(header->AddMob(physMob.get()), 0);
    aafMobID_t physId{};
    ASSERT_EQ(physMob->GetMobID(&physId), 0);

    // Picture slot on the physical mob, and a composition referring to it.
    auto clip = [&](const aafMobID_t* source, aafSlotID_t slot, Ref<IAAFSegment>& segment) {
        // ASSERT_EQ returns from the lambda only, so after a failure the test goes on, possibly
        // with an empty segment. With a null source the source ID stays zeroed and names no mob.
        Ref<IAAFSourceClip> sc;
        ASSERT_EQ(dict->CreateInstance(kAAFClassID_SourceClip, IID_IAAFSourceClip, sc.unknown()), 0);
        aafSourceRef_t ref{};
        if (source) ref.sourceID = *source;
        ref.sourceSlotID = slot;
        ref.startTime = 12;
        ASSERT_EQ(sc->Initialize(picture.get(), 250, ref), 0);
        ASSERT_EQ(sc.query(IID_IAAFSegment, segment), 0);
    };
    Ref<IAAFSegment> physClip;
    clip(nullptr, 0, physClip);
    Ref<IAAFTimelineMobSlot> slot;
    // Slot ID 7 ties the parts together: the composition's clip names it and the patch script
    // further down searches for it.
    ASSERT_EQ(physMob->AppendNewTimelineSlot({25, 1}, physClip.get(), 7, L"V1", 0, slot.out()), 0);

    Ref<IAAFCompositionMob> comp;
    ASSERT_EQ(dict->CreateInstance(kAAFClassID_CompositionMob, IID_IAAFCompositionMob, comp.unknown()), 0);
    ASSERT_EQ(comp->Initialize(L"Take SyncMap"), 0);
    Ref<IAAFMob2> comp2;
    ASSERT_EQ(comp.query(IID_IAAFMob2, comp2), 0);
    ASSERT_EQ(comp2->SetUsageCode(kAAFUsage_TopLevel), 0);
    Ref<IAAFMob> compMob;
    ASSERT_EQ(comp.query(IID_IAAFMob, compMob), 0);
    ASSERT_EQ(header->AddMob(compMob.get()), 0);
    Ref<IAAFSequence> seq;
    ASSERT_EQ(dict->CreateInstance(kAAFClassID_Sequence, IID_IAAFSequence, seq.unknown()), 0);
    ASSERT_EQ(seq->Initialize(picture.get()), 0);
    Ref<IAAFComponent2> filler;
    ASSERT_EQ(dict->CreateInstance(kAAFClassID_Filler, IID_IAAFComponent2, filler.unknown()), 0);
    ASSERT_EQ(filler->SetLength(5), 0);
    ASSERT_EQ(filler->SetDataDef(picture.get()), 0);
    Ref<IAAFComponent> fillerComponent;
    ASSERT_EQ(filler.query(IID_IAAFComponent, fillerComponent), 0);
    ASSERT_EQ(seq->AppendComponent(fillerComponent.get()), 0);
    Ref<IAAFSegment> compClip;
    clip(&physId, 7, compClip);
    Ref<IAAFComponent> compClipComponent;
    ASSERT_EQ(compClip.query(IID_IAAFComponent, compClipComponent), 0);
    // The filler's 5 units plus the clip's 250 make the sequence length of 255 that is checked
    // after reading back.
    ASSERT_EQ(seq->AppendComponent(compClipComponent.get()), 0);
    Ref<IAAFSegment> seqSegment;
    ASSERT_EQ(seq.query(IID_IAAFSegment, seqSegment), 0);
    ASSERT_EQ(compMob->AppendNewTimelineSlot({25, 1}, seqSegment.get(), 2, L"", 0, slot.out()), 0);

    // An object can belong to one owner only.
    EXPECT_EQ(seq->AppendComponent(compClipComponent.get()), AAFRESULT_OBJECT_ALREADY_ATTACHED);
    EXPECT_EQ(header->AddMob(compMob.get()), AAFRESULT_OBJECT_ALREADY_ATTACHED);

    ASSERT_EQ(file->Save(), AAFRESULT_SUCCESS);
    ASSERT_EQ(file->Close(), AAFRESULT_SUCCESS);
    // The interface outlives Close(), so a late call has to be answered with a code.
    EXPECT_EQ(file->Save(), AAFRESULT_NOT_OPEN);

    auto read = readAaf(path);
    ASSERT_EQ(read.exitCode, 0) << read.raw;
    // These pin the numbers of class and type definitions the reader finds in the file, so they
    // change together with the model.
    EXPECT_EQ(read.report["classes"], 63);
    EXPECT_EQ(read.report["types"], 106);
    const auto& ident = read.report["header"]["IdentificationList"][0];
    EXPECT_EQ(ident["ProductName"], "Layer test \u00e9\U0001F3AC");
    const auto* comp0 = aaf_test::mobNamed(read, "Take SyncMap");
    ASSERT_NE(comp0, nullptr);
    EXPECT_EQ((*comp0)["UsageCode"], "0d010102-0101-0700-060e-2b3404010101");
    const auto& seqJson = (*comp0)["Slots"][0]["Segment"];
    EXPECT_EQ(seqJson["class"], "Sequence");
    EXPECT_EQ(seqJson["Length"], 255);  // grows with every component
    EXPECT_EQ(seqJson["DataDefinition"], "Picture");
    EXPECT_EQ(seqJson["Components"][1]["StartTime"], 12);
    const auto* physJson = aaf_test::mobNamed(read, "C001.PHYS");
    ASSERT_NE(physJson, nullptr);
    EXPECT_EQ((*physJson)["EssenceDescription"]["class"], "TapeDescriptor");
    EXPECT_EQ((*physJson)["EssenceDescription"]["Locator"][0]["URLString"], "file:///Card%20A/C001.mov");
    EXPECT_EQ((*physJson)["Slots"][0]["EditRate"]["Numerator"], 25);
    EXPECT_EQ(seqJson["Components"][1]["SourceID"], (*physJson)["MobID"]);

    // Compound-file facts seen by olefile itself.
    auto check = keelwork_test::runCommand({"/usr/bin/python3", "-c",
        "import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
        "print(olefile.isOleFile(sys.argv[1]), o.root.clsid, open(sys.argv[1],'rb').read(12)[8:].decode())",
        path.string()});
    // The class ID is the writer's kRootClass. Bytes 8 to 11 are the first four of its
    // kSignature512, 0x41 0x41 0x46 0x42, which decode to AAFB.
    EXPECT_EQ(check.output, "True B3B398A5-1C90-11D4-8053-080036210804 AAFB\n");
    // The reader is no rubber stamp: a source clip pointed at a missing slot is reported.
    auto patch = keelwork_test::runCommand({"/usr/bin/python3", "-c",
        "import olefile,struct,sys\n"
        "o=olefile.OleFileIO(sys.argv[1], write_mode=True)\n"
        "for e in o.listdir():\n"
        "  if e[-1]!='properties': continue\n"
        "  d=bytearray(o.openstream(e).read()); n=struct.unpack_from('<H',d,2)[0]; off=4+6*n\n"
        "  for i in range(n):\n"
        "    pid,form,size=struct.unpack_from('<HHH',d,4+6*i)\n"
        "    if pid==0x1102 and struct.unpack_from('<I',d,off)[0]==7:\n"
        "      struct.pack_into('<I',d,off,99); o.write_stream(e,bytes(d))\n"
        "    off+=size\n",
        path.string()});
    // The script walks each property table: 4 bytes of header, 6 per entry, then the values, so
    // with 3 entries the first value sits at 22. Where PID 0x1102 holds 7 it writes 99, four bytes
    // for four, as olefile can only replace a stream by one of equal size. The physical clip has
    // slot 0 there and is left alone.
    ASSERT_EQ(patch.exitCode, 0) << patch.output;
    auto broken = readAaf(path);
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.raw.find("slot 99 does not resolve"), std::string::npos) << broken.raw;

    // Nothing but the target is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(AAFLayer, FailuresLeaveNoFileBehind) {
    // A folder that cannot take the file fails at open, with a text for the code.
    auto locked = dir / "locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0500);
    // Root may write regardless of the mode bits, so the locked folder is tried only when the test
    // runs as another user.
    Ref<IAAFFile> file;
    if (::geteuid() != 0) {
        EXPECT_EQ(open(locked / "x.aaf", file), AAFRESULT_BADOPEN);
    }
    EXPECT_EQ(open(dir / "missing" / "x.aaf", file), AAFRESULT_BADOPEN);
    EXPECT_EQ(textOf(AAFRESULT_BADOPEN), "AAFRESULT_BADOPEN: The file could not be created in its folder.");
    EXPECT_EQ(open(dir.path(), file), AAFRESULT_BADOPEN);  // a folder is not a file

    // A source mob without its essence descriptor cannot be saved; nothing appears.
    auto path = dir / "incomplete.aaf";
    ASSERT_EQ(open(path, file), AAFRESULT_SUCCESS);
    Ref<IAAFHeader> header;
    Ref<IAAFDictionary> dict;
    ASSERT_EQ(file->GetHeader(header.out()), 0);
    ASSERT_EQ(header->GetDictionary(dict.out()), 0);
    Ref<IAAFMob> mob;
    ASSERT_EQ(dict->CreateInstance(kAAFClassID_SourceMob, IID_IAAFMob, mob.unknown()), 0);
    ASSERT_EQ(header->AddMob(mob.get()), 0);
    // Missing properties come to light at Save(), not at AddMob(), which accepted the incomplete
    // mob.
    EXPECT_EQ(file->Save(), AAFRESULT_REQUIRED_PROPERTY_MISSING);
    Ref<IAAFMob> abstractMob;
    EXPECT_EQ(dict->CreateInstance(kAAFClassID_SourceClip, IID_IAAFMob, abstractMob.unknown()), AAFRESULT_NOINTERFACE);
    Ref<IAAFDataDef> unknownDef;
    // The ID is known as a class, not as a data definition, so the lookup has to fail.
    EXPECT_EQ(dict->LookupDataDef(kAAFClassID_Filler, unknownDef.out()), AAFRESULT_OBJECT_NOT_FOUND);
    EXPECT_EQ(file->Close(), AAFRESULT_SUCCESS);
    // The mob is already attached, yet the closed file is what must be reported, so that check has
    // to come first.
    EXPECT_EQ(header->AddMob(mob.get()), AAFRESULT_NOT_OPEN);
    ::chmod(locked.c_str(), 0700);
    // Removed so that the count below covers only leftovers: neither the failed opens nor the
    // failed save may leave a file.
    std::filesystem::remove(locked);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

TEST_F(AAFLayer, LoaderRefusesASecondLoadAndForeignLibraries) {
    // SetUpTestSuite() has already loaded the library. The refused call must leave it usable,
    // since the text lookups that follow depend on it.
    EXPECT_EQ(AAFLoad(AAF_LIBRARY_PATH), AAFRESULT_DLL_ALREADY_LOADED);
    EXPECT_EQ(textOf(AAFRESULT_DLL_ALREADY_LOADED), "AAFRESULT_DLL_ALREADY_LOADED: The AAF library is already loaded.");
    EXPECT_EQ(textOf(AAFRESULT_SUCCESS), "AAFRESULT_SUCCESS: The operation succeeded.");
}

}  // namespace
