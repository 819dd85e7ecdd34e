/*
 * Keeps an AAF file as an object tree in memory and turns it into a compound file when Save is
 * called. openNew reserves a temporary file beside the target and builds the starting tree,
 * GetHeader hands out its root for the caller to extend, and Save writes the tree to the temporary
 * file and renames that onto the target. The Session shared with the header and the dictionary
 * carries the open flag; Close and the destructor clear it, so that objects a caller still holds
 * can tell that the file is gone. While tempFd_ is not negative, tempPath_ names a reserved file
 * that dropTemp has to remove.
 */
#include "file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "metaDictionary.h"
#include "storageWriter.h"

namespace aafcom {
namespace {

// Adds the caller's new object to parent and drops the caller's reference.
void adopt(Object* parent, std::uint16_t pid, Object* child) {
    parent->attach(pid, child);
    child->Release();
}

Object* definition(const char* className, const aafUID_t& id, const char* name) {
    Object* def = Object::create(className);
    def->setAuid(0x1B01, id);
    def->setAscii(0x1B02, name);
    return def;
}

Object* buildHeader(const aafProductIdentification_t& ident) {
    Object* header = Object::create("Header");
    header->setU16(0x3b01, 0x4949);
    header->setTimeStampNow(0x3b02);
    header->setData(0x3b05, Bytes{0x01, 0x01});
    header->setU32(0x3b07, 1);

    Object* content = Object::create("ContentStorage");
    // Creates the collection while it is still empty, so that the property exists even in a file
    // to which no mob is added.
    content->collection(0x1901);
    adopt(header, 0x3b03, content);

    Object* dict = Object::create("Dictionary");
    adopt(dict, 0x2605, definition("DataDefinition", kAAFDataDef_Picture, "Picture"));
    adopt(dict, 0x2605, definition("DataDefinition", kAAFDataDef_Sound, "Sound"));
    adopt(dict, 0x2605, definition("DataDefinition", kAAFDataDef_Timecode, "Timecode"));
    Object* klv = definition("ContainerDefinition", kAAFContainerDef_AAFKLV, "AAFKLV");
    klv->setU8(0x2401, 1);
    adopt(dict, 0x2608, klv);
    adopt(header, 0x3b04, dict);

    Object* id = Object::create("Identification");
    id->setWide(0x3c01, ident.companyName);
    id->setWide(0x3c02, ident.productName);
    id->setWide(0x3c04, ident.productVersionString);
    id->setAuid(0x3c05, ident.productID);
    id->setTimeStampNow(0x3c06);
    id->setAuid(0x3c09, randomAuid());
    // A null platform or productVersion leaves its property out instead of storing an empty value.
    if (ident.platform != nullptr) id->setWide(0x3c08, ident.platform);
    if (ident.productVersion != nullptr) {
        const aafProductVersion_t& v = *ident.productVersion;
        Bytes b;
        putU16(b, v.major);
        putU16(b, v.minor);
        putU16(b, v.tertiary);
        putU16(b, v.patchLevel);
        putU8(b, v.type);
        id->setData(0x3c03, std::move(b));
    }
    adopt(header, 0x3b06, id);
    return header;
}

// Gives "." for "clip.aaf", "/" for "/clip.aaf" and "/media" for "/media/clip.aaf".
std::string folderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::string toUtf8(const aafCharacter* text) {
    std::string out;
    for (; *text != 0; ++text) {
        auto cp = static_cast<std::uint32_t>(*text);
        // Each character counts as one whole code point, so two surrogate halves are not joined:
        // each of them is replaced by itself.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // For example U+20AC gives E2 82 AC: the top 4 bits, the middle 6 and the low 6.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

HRESULT File::openNew(const std::string& utf8Path, const aafProductIdentification_t& ident, IAAFFile** file) {
    struct stat st {};
    // A file cannot be renamed onto a directory, so such a path is refused here and not at the
    // first Save. An existing regular file passes and stays untouched until Save.
    if (::stat(utf8Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return AAFRESULT_BADOPEN;
    File* f = new File();
    f->path_ = utf8Path;
    HRESULT r = f->reserveTemp();
    if (r < 0) {
        // Deletes f before it has a session or a header, which is why the destructor tests both
        // for null.
        f->Release();
        return r;
    }
    f->session_ = std::make_shared<Session>();
    f->header_ = buildHeader(ident);
    f->header_->setSession(f->session_);
    // The dictionary's lookups and CreateInstance test the session as well, so it needs the same
    // one as the header. buildHeader has attached it under 0x3b04, so find has a result here.
    f->header_->find(0x3b04)->objects.front()->setSession(f->session_);
    *file = f;
    return AAFRESULT_SUCCESS;
}

File::~File() {
    if (session_) session_->open = false;
    dropTemp();
    if (header_ != nullptr) header_->Release();
}

HRESULT File::QueryInterface(const IID& iid, void** object) {
    if (object == nullptr) return AAFRESULT_NULL_PARAM;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IAAFFile) {
        *object = static_cast<IAAFFile*>(this);
        AddRef();
        return AAFRESULT_SUCCESS;
    }
    return AAFRESULT_NOINTERFACE;
}

aafUInt32 File::Release() {
    aafUInt32 left = --refs_;
    if (left == 0) delete this;
    return left;
}

// A uniquely named, empty file in the target's folder, so that the finished file can be
// moved onto the target in one step; created with the usual permissions (umask applies). Its
// name is short whatever the target's: any target name the file system takes can be written.
HRESULT File::reserveTemp() {
    std::random_device random;
    std::string stem = folderOf(path_) + "/.aaf-";
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", random());
        std::string candidate = stem + suffix;
        // O_EXCL makes open fail with EEXIST when the name is taken, and only that error leads to
        // another try, up to 64 in all. Other errors, such as a missing folder, would come back
        // with any name.
        int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            tempPath_ = candidate;
            tempFd_ = fd;
            return AAFRESULT_SUCCESS;
        }
        if (errno != EEXIST) return AAFRESULT_BADOPEN;
    }
    return AAFRESULT_BADOPEN;
}

void File::dropTemp() {
    if (tempFd_ >= 0) {
        ::close(tempFd_);
        ::unlink(tempPath_.c_str());
        tempFd_ = -1;
        tempPath_.clear();
    }
}

HRESULT File::GetHeader(IAAFHeader** header) {
    if (header == nullptr) return AAFRESULT_NULL_PARAM;
    *header = nullptr;
    if (!session_ || !session_->open) return AAFRESULT_NOT_OPEN;
    return header_->QueryInterface(IID_IAAFHeader, reinterpret_cast<void**>(header));
}

HRESULT File::Save() {
    if (!session_ || !session_->open) return AAFRESULT_NOT_OPEN;
    try {
        // A successful Save uses up the reserved file by renaming it, so a second Save has to
        // reserve a new one.
        if (tempFd_ < 0) {
            if (HRESULT r = reserveTemp(); r < 0) return r;
        }
        header_->setTimeStampNow(0x3b02);
        if (HRESULT r = prepareTree(*header_); r < 0) return r;
        Object* metaDictionary = buildMetaDictionary();
        HRESULT r = prepareTree(*metaDictionary);
        if (r >= 0) {
            if (::ftruncate(tempFd_, 0) != 0) r = AAFRESULT_CONTAINERWRITE;
        }
        if (r >= 0) {
            // fclose closes the descriptor it was given, so the stream gets a duplicate and
            // tempFd_ stays open for the cleanup or for another Save.
            int fd = ::dup(tempFd_);
            std::FILE* out = fd >= 0 ? ::fdopen(fd, "w+b") : nullptr;
            if (out == nullptr) {
                if (fd >= 0) ::close(fd);
                r = AAFRESULT_CONTAINERWRITE;
            } else {
                r = writeCompoundFile(out, *metaDictionary, *header_);
                // Buffered bytes may reach the file only here, so a failing fclose counts as a
                // failed write; an earlier error code is kept.
                if (std::fclose(out) != 0 && r >= 0) r = AAFRESULT_CONTAINERWRITE;
            }
        }
        metaDictionary->Release();
        if (r < 0) return r;
        if (::rename(tempPath_.c_str(), path_.c_str()) != 0) return AAFRESULT_CONTAINERWRITE;
        ::close(tempFd_);
        // The temporary name is gone after the rename; resetting both fields keeps dropTemp from
        // acting on it.
        tempFd_ = -1;
        tempPath_.clear();
        return AAFRESULT_SUCCESS;
    } catch (const std::bad_alloc&) {
        return AAFRESULT_NOMEMORY;
    } catch (...) {
        return AAFRESULT_INTERNAL_ERROR;
    }
}

HRESULT File::Close() {
    if (!session_ || !session_->open) return AAFRESULT_NOT_OPEN;
    session_->open = false;
    // Close does not save: without a Save before it, the reserved file is removed and the target
    // stays as it was.
    dropTemp();
    header_->Release();
    header_ = nullptr;
    return AAFRESULT_SUCCESS;
}

}  // namespace aafcom
