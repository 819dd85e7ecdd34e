/*
 * Tests how XML embedded in media files reaches the media record: iXML of WAV files, BWF and
 * Panasonic clip XML already held in the record, and Sony NonRealTimeMeta found in the file
 * itself. Small helpers assemble chunks and boxes byte by byte, so a test can write just the file
 * it needs into a temporary directory. The tests prepare a record as the caller would, run
 * getFileXMLMateData on it, and check the fields it filled as well as those it must leave alone.
 * XML that is too deep or too large must be refused with a log line.
 */
#include "MediaFileDecoder/ffmpeg/embeddedXml.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "common/bwfReader.h"
#include "probeTestSupport.h"
#include "support/testSupport.h"

namespace {

using keelwork_test::TempDir;
namespace fs = std::filesystem;

// Low byte first, the order RIFF uses for its sizes: 300 becomes 2c 01 00 00.
std::string le32(uint32_t v) {
    return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff), static_cast<char>((v >> 16) & 0xff),
            static_cast<char>((v >> 24) & 0xff)};
}

// High byte first, as MP4 box sizes are stored: 300 becomes 00 00 01 2c.
std::string be32(uint32_t v) {
    return {static_cast<char>((v >> 24) & 0xff), static_cast<char>((v >> 16) & 0xff),
            static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
}

// The size counts its own four bytes and the four of the type, so a 12-byte body gives 20. This
// holds only for a type of four characters.
std::string box(const std::string& type, const std::string& body) { return be32(8 + body.size()) + type + body; }

// A WAV made by ffmpeg with an iXML chunk appended and the RIFF size fixed up.
fs::path waveWithIxml(const TempDir& dir, const std::string& ixml) {
    const auto path = dir / "ixml.wav";
    // The bext description carries a SPEED entry of 25 fps non-drop, a second source of the rate
    // that the test with too deep iXML falls back on.
    keelwork_test::ffmpeg({"-f", "lavfi", "-i", "sine=d=0.1:sample_rate=48000", "-c:a", "pcm_s16le", "-write_bext",
                           "1", "-metadata", "time_reference=0", "-metadata", "description=sSPEED=025.000-ND",
                           path.string()});
    std::string bytes = keelwork_test::readFile(path);
    bytes += "iXML" + le32(ixml.size()) + ixml;
    // RIFF chunks are aligned to two bytes; the padding byte is not counted in the chunk's own
    // size.
    if (ixml.size() % 2) bytes += '\0';
    // Bytes 4 to 7 hold the RIFF size, which leaves out the 8 bytes of the tag and the size field.
    // With the old value the appended chunk would lie outside the RIFF body.
    bytes.replace(4, 4, le32(bytes.size() - 8));
    keelwork_test::writeFile(path, bytes);
    return path;
}

const char* kIxml =
    "<?xml version=\"1.0\"?><BWFXML><SPEED><TIMECODE_RATE>30000/1001</TIMECODE_RATE>"
    "<TIMECODE_FLAG>DF</TIMECODE_FLAG></SPEED><UBITS>11223344</UBITS><TAKE>4</TAKE><SCENE>12B</SCENE>"
    "<TAPE>Roll7</TAPE><FILE_UID>UID-1</FILE_UID><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT>"
    "<TRACK><NAME>Boom</NAME></TRACK><TRACK><NAME>Lav</NAME></TRACK></TRACK_LIST></BWFXML>";

TEST(EmbeddedXml, WaveIxml) {
    TempDir dir;
    const auto wav = waveWithIxml(dir, kIxml);
    MediaFileInfo info;
    info.timeCode.bwf = sync_timecode::read_bwf(wav.string());
    ASSERT_TRUE(info.timeCode.bwf.isWave);
    info.xmlMateData = info.timeCode.bwf.ixmlText;  // the probe hands the chunk over first
    // Differs from the 29.97 in the iXML, so a write from SPEED would show up below.
    info.timeCode.fileTcFPS = 25.0f;
    getFileXMLMateData(wav.string(), info);

    EXPECT_EQ(info.channelNames, (std::vector<std::string>{"Boom", "Lav"}));
    EXPECT_EQ(info.timeCode.fileUbits, "11223344");
    EXPECT_EQ(info.take, "4");
    EXPECT_EQ(info.scene, "12B");
    EXPECT_EQ(info.reelOrTape, "Roll7");
    EXPECT_EQ(info.fileUID, "UID-1");
    EXPECT_EQ(info.timeCode.fileTcFPS, 25.0f);  // SPEED belongs to the BWF reader here
    EXPECT_FALSE(info.timeCode.isDF);
    // The stored text is the reformatted document, one element per line and indented by tabs, not
    // the single line handed in.
    EXPECT_NE(info.xmlMateData.find("<BWFXML>\n\t<SPEED>\n\t\t<TIMECODE_RATE>"), std::string::npos)
        << info.xmlMateData;

    MediaFileInfo bare;
    // The file on disk still holds its iXML chunk, so the empty results below come from the record
    // being marked as WAV without any text.
    bare.timeCode.bwf.isWave = true;
    getFileXMLMateData(wav.string(), bare);  // no iXML handed over: nothing is scanned
    EXPECT_TRUE(bare.channelNames.empty());
    EXPECT_EQ(bare.xmlMateData, "");
}

TEST(EmbeddedXml, BwfXmlOutsideWave) {
    struct Case {
        const char* tracks;
        std::vector<std::string> names;
    };
    // TRACK_COUNT limits the names: with 2, the third track C is dropped. A track without a NAME
    // is skipped, not stored as an empty entry, so a count of 4 over three tracks gives A and C.
    // Without a count no name is taken.
    const Case cases[] = {
        {"<TRACK_COUNT>2</TRACK_COUNT><TRACK><NAME>A</NAME></TRACK><TRACK><NAME>B</NAME></TRACK>"
         "<TRACK><NAME>C</NAME></TRACK>",
         {"A", "B"}},
        {"<TRACK_COUNT>4</TRACK_COUNT><TRACK><NAME>A</NAME></TRACK><TRACK/><TRACK><NAME>C</NAME></TRACK>",
         {"A", "C"}},
        {"<TRACK><NAME>A</NAME></TRACK>", {}},
    };
    for (const auto& c : cases) {
        MediaFileInfo info;
        info.xmlMateData = std::string("<BWFXML><SPEED><TIMECODE_RATE>30000/1001</TIMECODE_RATE>"
                                       "<TIMECODE_FLAG>DF</TIMECODE_FLAG></SPEED><TRACK_LIST>") +
                           c.tracks + "</TRACK_LIST></BWFXML>";
        // The path names no file, so what the record gains must come from the text it already
        // holds.
        getFileXMLMateData("/nonexistent", info);
        EXPECT_EQ(info.channelNames, c.names) << c.tracks;
        // Outside a WAV the SPEED element does set the rate and the drop-frame flag: 30000 / 1001
        // is about 29.97003.
        EXPECT_FLOAT_EQ(info.timeCode.fileTcFPS, 29.97003f);
        EXPECT_TRUE(info.timeCode.isDF);
    }
}

TEST(EmbeddedXml, PanasonicClipXmlAppendsDevice) {
    MediaFileInfo info;
    info.manufacturer = "Panasonic";
    // Preset to true, so that the NonDrop type in the XML has something to clear.
    info.timeCode.isDF = true;
    info.xmlMateData =
        "<ClipMain><ClipContent><EssenceList><Video><TimecodeType>NonDrop</TimecodeType></Video></EssenceList>"
        "<ClipMetadata><Device><Manufacturer>Panasonic</Manufacturer><ModelName>AG-CX350</ModelName></Device>"
        "</ClipMetadata></ClipContent></ClipMain>";
    getFileXMLMateData("/nonexistent", info);
    // The XML text is added behind the manufacturer already in the record, which is why the name
    // stands there twice.
    EXPECT_EQ(info.manufacturer, "PanasonicPanasonic");
    EXPECT_EQ(info.modelName, "AG-CX350");
    EXPECT_FALSE(info.timeCode.isDF);

    MediaFileInfo broken;
    broken.xmlMateData = "<ClipMain><ClipContent>";
    getFileXMLMateData("/nonexistent", broken);
    EXPECT_EQ(broken.xmlMateData, "<ClipMain><ClipContent>");  // rejected XML keeps what was there
}

// The LtcChange value lists its digit pairs from frames to hours, so 10203001 means 01:30:20:10.
const char* kSonyXml =
    "<NonRealTimeMeta xmlns=\"urn:schemas-professionalDisc:nonRealTimeMeta:ver.2.00\">"
    "<LtcChangeTable tcFps=\"25\" halfStep=\"false\">"
    "<LtcChange frameCount=\"0\" status=\"increment\" value=\"10203001\"/></LtcChangeTable>"
    "<CreationDate value=\"2023-05-01T10:20:30+02:00\"/>"
    "<Device manufacturer=\"Sony\" modelName=\"ILME-FX6\" serialNo=\"0042\"/></NonRealTimeMeta>";

TEST(EmbeddedXml, ScannedNonRealTimeMetaGivesDeviceButNoTimecode) {
    TempDir dir;
    // The explicit length keeps the zero byte and what follows it; built from the bare literal,
    // the string would end after two bytes. The final newline makes each copy a line of its own.
    const std::string binary("\x01\x02\0\xff junk\n", 10);
    std::string xmlOnLines = kSonyXml;
    // The breaks go between elements, so the document stays well formed but has to be gathered
    // from three lines.
    xmlOnLines.insert(xmlOnLines.find("<LtcChangeTable"), "\n");
    xmlOnLines.insert(xmlOnLines.find("<Device"), "\n");
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"head, one line", binary + "MXF header " + kSonyXml + " trailer\n" + binary},
        {"head, several lines", binary + "x" + xmlOnLines + "\n" + binary},
        {"tail after 600 lines", [&] {
             // Puts 600 lines, 6000 bytes in all, before the XML, which leaves it close to the end
             // of the file.
             std::string s;
             for (int i = 0; i < 600; ++i) s += binary;
             return s + xmlOnLines + "\n";
         }()},
    };
    for (const auto& c : cases) {
        const auto file = dir / "clip.mxf";
        keelwork_test::writeFile(file, c.content);
        MediaFileInfo info;
        info.frameRate = 25.0f;
        getFileXMLMateData(file.string(), info);
        EXPECT_EQ(info.manufacturer, "Sony") << c.name;
        EXPECT_EQ(info.modelName, "ILME-FX6") << c.name;
        EXPECT_EQ(info.serialNumber, "0042") << c.name;
        EXPECT_EQ(info.originalCreationDate, "2023-05-01T10:20:30+02:00") << c.name;
        // The XML does hold an LtcChange, but this record has no XAVC brand, and the timecode
        // stays empty.
        EXPECT_EQ(info.timeCode.fileTC, "") << c.name;
        EXPECT_NE(info.xmlMateData.find("\t<Device"), std::string::npos) << c.name;
    }

    const auto none = dir / "none.mxf";
    // An opening without its end must give nothing, not the rest of the file.
    keelwork_test::writeFile(none, binary + "<NonRealTimeMeta but never closed\n" + binary);
    MediaFileInfo info;
    getFileXMLMateData(none.string(), info);
    EXPECT_EQ(info.xmlMateData, "");
}

TEST(EmbeddedXml, XavcStartTimecodeUnlessTimecodeTrack) {
    TempDir dir;
    const auto file = dir / "C0001.MP4";
    // In a handler box, eight bytes of version, flags and a predefined field precede the handler
    // type, and twelve reserved bytes follow it.
    const std::string hdlr = box("hdlr", std::string(8, '\0') + "nrtm" + std::string(12, '\0'));
    const std::string xml = box("xml ", std::string(4, '\0') + kSonyXml);
    // The meta and xml boxes begin with four bytes of version and flags, which is why four zero
    // bytes stand before their contents.
    keelwork_test::writeFile(file, box("ftyp", "XAVC" + be32(0)) +
                                       box("moov", box("meta", std::string(4, '\0') + hdlr + xml)));

    MediaFileInfo info;
    info.mateData["major_brand"] = "XAVC";
    info.frameRate = 25.0f;
    // With no timecode track in the record, this zero start gives way to the one from the XML.
    info.timeCode.fileTC = "00:00:00:00";
    getFileXMLMateData(file.string(), info);
    EXPECT_EQ(info.timeCode.fileTC, "01:30:20:10");
    EXPECT_EQ(info.timeCode.fileTcFPS, 25.0f);
    EXPECT_FALSE(info.timeCode.isDF);
    EXPECT_TRUE(info.timeCode.isSonyXmlTimecode);
    EXPECT_EQ(info.manufacturer, "Sony");

    MediaFileInfo tmcd;
    tmcd.mateData["major_brand"] = "XAVC";
    tmcd.frameRate = 25.0f;
    // With a timecode track the start already in the record wins and the Sony flag stays off, yet
    // the device fields are still read.
    tmcd.hasTimecodeTrack = true;
    tmcd.timeCode.fileTC = "05:00:00:00";
    getFileXMLMateData(file.string(), tmcd);
    EXPECT_EQ(tmcd.timeCode.fileTC, "05:00:00:00");
    EXPECT_FALSE(tmcd.timeCode.isSonyXmlTimecode);
    EXPECT_EQ(tmcd.serialNumber, "0042");
}

// "<BWFXML>" (or another root) around elements nested levels deep.
std::string nested(const std::string& root, const std::string& inside, int levels) {
    // The inside text stands beside the nested chain, not within it, so its values would be easy
    // to reach if the depth did not rule out the whole document.
    std::string text = "<" + root + ">" + inside;
    for (int i = 0; i < levels; ++i) text += "<a>";
    for (int i = 0; i < levels; ++i) text += "</a>";
    return text + "</" + root + ">";
}

bool logHas(std::string_view text) { return probe_test::loggedLines().find(text) != std::string::npos; }

TEST(EmbeddedXml, DeepIxmlIsRefusedAndTheBextTimecodeStillCounts) {
    TempDir dir;
    const auto wav = waveWithIxml(dir, nested("BWFXML", "<TAKE>9</TAKE>", 20000));
    MediaFileInfo info;
    info.timeCode.bwf = sync_timecode::read_bwf(wav.string());
    const auto& bwf = info.timeCode.bwf;
    // The BWF reader meets the same deep XML but stays valid: the rate comes from the bext
    // description and the refusal appears as a warning.
    EXPECT_TRUE(bwf.valid) << bwf.status;
    EXPECT_EQ(bwf.source, "bext SPEED");
    EXPECT_NE(bwf.warning.find("ixml_too_deep"), std::string::npos) << bwf.warning;

    info.xmlMateData = bwf.ixmlText;  // as the probe hands it over
    probe_test::clearLog();
    getFileXMLMateData(wav.string(), info);
    EXPECT_EQ(info.take, "");
    // A refusal empties the text, whereas the clip XML that was merely cut off, in the Panasonic
    // test, stays in the record.
    EXPECT_EQ(info.xmlMateData, "");
    EXPECT_TRUE(logHas("EMBEDDED_XML_REFUSED path=" + wav.string() + " reason=too_deep"));
}

TEST(EmbeddedXml, OversizedOrDeepCameraXmlIsRefused) {
    TempDir dir;
    const auto xavc = dir / "C0002.MP4";
    const std::string sony = nested("NonRealTimeMeta", "<Device manufacturer=\"Sony\"/>", 300);
    const std::string hdlr = box("hdlr", std::string(8, '\0') + "nrtm" + std::string(12, '\0'));
    keelwork_test::writeFile(xavc, box("ftyp", "XAVC" + be32(0)) +
                                       box("moov", box("meta", std::string(4, '\0') + hdlr +
                                                                   box("xml ", std::string(4, '\0') + sony))));
    struct Case {
        const char* name;
        std::string path;
        std::string xml;  // as ExifTool hands it over
        const char* reason;
    };
    const std::string device = "<ClipMetadata><Device><Manufacturer>Panasonic</Manufacturer></Device></ClipMetadata>";
    // The first case hands over no text, so its XML has to come from the boxes in the file. In the
    // last, 9u << 20 blanks make 9 MiB, over the limit of 8 MiB although the nesting is shallow.
    const Case cases[] = {
        {"Sony XML in the file", xavc.string(), "", "too_deep"},
        {"clip XML nested 300 levels", "/nonexistent", nested("ClipMain", "<ClipContent>" + device + "</ClipContent>", 300),
         "too_deep"},
        {"clip XML over 8 MiB", "/nonexistent",
         "<ClipMain><ClipContent>" + device + std::string(9u << 20, ' ') + "</ClipContent></ClipMain>", "too_large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MediaFileInfo info;
        // Empty text marks the Sony case, which needs the XAVC brand for the XML in the file to be
        // read.
        if (c.xml.empty()) info.mateData["major_brand"] = "XAVC";
        info.xmlMateData = c.xml;
        info.timeCode.fileTC = "00:00:00:00";
        probe_test::clearLog();
        getFileXMLMateData(c.path, info);
        EXPECT_EQ(info.manufacturer, "");
        EXPECT_EQ(info.timeCode.fileTC, "00:00:00:00");
        EXPECT_EQ(info.xmlMateData, "");
        EXPECT_TRUE(logHas("EMBEDDED_XML_REFUSED path=" + c.path + " reason=" + c.reason));
    }
}

}  // namespace
