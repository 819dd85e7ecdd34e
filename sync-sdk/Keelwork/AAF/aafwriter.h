// AAF timeline writer. This build carries no AAF library: the load always fails (negative
// error code, warning logged) and every later step returns that code without other work.
#pragma once

#include <cstdint>
#include <string>

struct SyncInfo;

class AAFWriter {
public:
    // Physical sources with a tape (0) or an import (1) essence descriptor.
    enum AAFType : int32_t { Tape = 0, Import = 1 };

    // Loads the AAF library from aafSDKPath, else from the executable's folder; never throws.
    explicit AAFWriter(const std::string& aafSDKPath);
    ~AAFWriter();
    AAFWriter(const AAFWriter&) = delete;
    AAFWriter& operator=(const AAFWriter&) = delete;

    // Result of the last step; negative means failure and stays negative.
    int32_t getErrorCode() const;

    int32_t newFile(const std::string& filePath, const char* productVersion, const char* productName,
                    const char* companyName);
    int32_t writeData(const SyncInfo& info, const std::string& name, float fps, bool isLinearTimeMode,
                      bool isDF, AAFType type);
    int32_t closeFile();

private:
    int32_t errorCode_;
};
