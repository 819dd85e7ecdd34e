// Entry points exported by libcom-api under their C names.
#include <cstring>
#include <new>
#include <string_view>

#include "file.h"

namespace {

struct ResultText {
    AAFRESULT code;
    const char* text;
};

// Texts of the codes this library returns; the caller's loader answers its own codes.
constexpr ResultText kResultTexts[] = {
    {AAFRESULT_SUCCESS, "AAFRESULT_SUCCESS: The operation succeeded."},
    {AAFRESULT_NOMEMORY, "AAFRESULT_NOMEMORY: Not enough memory for the operation."},
    {AAFRESULT_NULL_PARAM, "AAFRESULT_NULL_PARAM: A required argument was null."},
    {AAFRESULT_INVALID_PARAM, "AAFRESULT_INVALID_PARAM: An argument was out of range."},
    {AAFRESULT_NOT_IN_CURRENT_VERSION, "AAFRESULT_NOT_IN_CURRENT_VERSION: The requested mode is not supported."},
    {AAFRESULT_BADOPEN, "AAFRESULT_BADOPEN: The file could not be created in its folder."},
    {AAFRESULT_NOT_OPEN, "AAFRESULT_NOT_OPEN: The file is not open."},
    {AAFRESULT_CONTAINERWRITE, "AAFRESULT_CONTAINERWRITE: Writing the file failed."},
    {AAFRESULT_OBJECT_ALREADY_ATTACHED, "AAFRESULT_OBJECT_ALREADY_ATTACHED: The object already belongs to another object."},
    {AAFRESULT_DUPLICATE_MOBID, "AAFRESULT_DUPLICATE_MOBID: A mob with this ID is already in the file."},
    {AAFRESULT_CLASS_NOT_FOUND, "AAFRESULT_CLASS_NOT_FOUND: The class ID is not known."},
    {AAFRESULT_ABSTRACT_CLASS, "AAFRESULT_ABSTRACT_CLASS: Objects of an abstract class cannot be created."},
    {AAFRESULT_OBJECT_NOT_FOUND, "AAFRESULT_OBJECT_NOT_FOUND: No definition with this ID is in the dictionary."},
    {AAFRESULT_NOINTERFACE, "AAFRESULT_NOINTERFACE: The object does not support the requested interface."},
    {AAFRESULT_REQUIRED_PROPERTY_MISSING, "AAFRESULT_REQUIRED_PROPERTY_MISSING: An object lacks a required property."},
    {AAFRESULT_PROPERTY_TOO_LARGE, "AAFRESULT_PROPERTY_TOO_LARGE: A property value does not fit its stored size."},
    {AAFRESULT_WRONG_CLASS, "AAFRESULT_WRONG_CLASS: The object is of the wrong class for this operation."},
    {AAFRESULT_SMALLBUF, "AAFRESULT_SMALLBUF: The buffer is too small."},
    {AAFRESULT_RESULT_NOT_RECOGNIZED, "AAFRESULT_RESULT_NOT_RECOGNIZED: The result code is not known."},
    {AAFRESULT_INTERNAL_ERROR, "AAFRESULT_INTERNAL_ERROR: Internal error of the AAF library."},
};

// Scans the table from the top. A code that isn't listed, such as AAFRESULT_DLL_LOAD_FAILURE,
// gives null, which both exported text functions turn into AAFRESULT_RESULT_NOT_RECOGNIZED.
const char* textOf(AAFRESULT code) {
    for (const ResultText& t : kResultTexts) {
        if (t.code == code) return t.text;
    }
    return nullptr;
}

}  // namespace

// C linkage keeps the names unmangled, so a caller can look them up by name at run time. Default
// visibility exports them even when the library is built with hidden visibility.
#define AAFCOM_EXPORT extern "C" __attribute__((visibility("default")))

AAFCOM_EXPORT aafUInt32 AAFGetInterfaceVersion() { return kAAFComInterfaceVersion; }

AAFCOM_EXPORT HRESULT AAFFileOpenNewModify(const aafCharacter* filePath, aafUInt32 modeFlags,
                                           aafProductIdentification_t* ident, IAAFFile** file) {
    // Has to come before the first write through file. Once past it, *file is null for each early
    // return below.
    if (file == nullptr || filePath == nullptr || ident == nullptr) return AAFRESULT_NULL_PARAM;
    *file = nullptr;
    // Only these three strings are required; platform and productVersion may be null and aren't
    // checked here.
    if (ident->companyName == nullptr || ident->productName == nullptr ||
        ident->productVersionString == nullptr) {
        return AAFRESULT_NULL_PARAM;
    }
    // Zero is the only mode accepted, and any other is refused before the path is converted or a
    // file is created.
    if (modeFlags != 0) return AAFRESULT_NOT_IN_CURRENT_VERSION;
    // No exception may cross the C boundary, so running out of memory and all other exceptions
    // become result codes here.
    try {
        std::string path = aafcom::toUtf8(filePath);
        if (path.empty()) return AAFRESULT_INVALID_PARAM;
        return aafcom::File::openNew(path, *ident, file);
    } catch (const std::bad_alloc&) {
        return AAFRESULT_NOMEMORY;
    } catch (...) {
        return AAFRESULT_INTERNAL_ERROR;
    }
}

// The size is in bytes and counts the terminator: with a 4-byte aafCharacter, a text of 10
// characters needs 11 * 4 = 44. For an unknown code *bufLenInBytes keeps its old value.
AAFCOM_EXPORT HRESULT AAFResultToTextBufLen(AAFRESULT result, aafUInt32* bufLenInBytes) {
    if (bufLenInBytes == nullptr) return AAFRESULT_NULL_PARAM;
    const char* text = textOf(result);
    if (text == nullptr) return AAFRESULT_RESULT_NOT_RECOGNIZED;
    *bufLenInBytes = static_cast<aafUInt32>((std::strlen(text) + 1) * sizeof(aafCharacter));
    return AAFRESULT_SUCCESS;
}

AAFCOM_EXPORT HRESULT AAFResultToText(AAFRESULT result, aafCharacter* buffer, aafUInt32 bufLenInBytes) {
    if (buffer == nullptr) return AAFRESULT_NULL_PARAM;
    const char* text = textOf(result);
    if (text == nullptr) return AAFRESULT_RESULT_NOT_RECOGNIZED;
    std::size_t length = std::strlen(text);
    // bufLenInBytes counts bytes, not characters, as AAFResultToTextBufLen reports them. A short
    // buffer is left untouched rather than given a truncated text.
    if (bufLenInBytes < (length + 1) * sizeof(aafCharacter)) return AAFRESULT_SMALLBUF;
    // The loop runs up to and including length, so the terminator is copied too. Widening char by
    // char is enough because the texts are ASCII.
    for (std::size_t i = 0; i <= length; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
    return AAFRESULT_SUCCESS;
}
