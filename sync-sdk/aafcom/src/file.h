// An AAF file being written: the object tree in memory, a reserved temporary file beside
// the target, and the save that writes the tree and moves it onto the target.
#pragma once

#include <memory>
#include <string>

#include "object.h"

namespace aafcom {

class File final : public IAAFFile {
public:
    // Reserves a temporary file beside utf8Path and builds the header, dictionary and
    // identification. Fails with AAFRESULT_BADOPEN when the folder cannot take the file.
    static HRESULT openNew(const std::string& utf8Path, const aafProductIdentification_t& ident,
                           IAAFFile** file);

    HRESULT QueryInterface(const IID& iid, void** object) override;
    aafUInt32 AddRef() override { return ++refs_; }
    aafUInt32 Release() override;
    HRESULT GetHeader(IAAFHeader** header) override;
    HRESULT Save() override;
    HRESULT Close() override;

private:
    File() = default;
    ~File();
    HRESULT reserveTemp();
    void dropTemp();

    aafUInt32 refs_ = 1;
    std::string path_;
    std::string tempPath_;
    int tempFd_ = -1;
    Object* header_ = nullptr;
    std::shared_ptr<Session> session_;
};

// UTF-8 form of a wide string (invalid code points become U+FFFD).
std::string toUtf8(const aafCharacter* text);

}  // namespace aafcom
