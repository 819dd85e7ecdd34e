#include "common/validator.h"

const QRegularExpression SPECIAL_CHARACTER_PATTER(QStringLiteral(
    "[\\x{1F600}-\\x{1F64F}"  // emoticons
    "\\x{1F300}-\\x{1F5FF}"   // symbols and pictographs
    "\\x{1F680}-\\x{1F6FF}"   // transport and map symbols
    "\\x{1F700}-\\x{1F77F}"   // alchemical symbols
    "\\x{1F780}-\\x{1F7FF}"   // geometric shapes extended
    "\\x{1F800}-\\x{1F8FF}"   // supplemental arrows-C
    "\\x{1F900}-\\x{1F9FF}"   // supplemental symbols and pictographs
    "\\x{1FA00}-\\x{1FA6F}"   // chess symbols
    "\\x{1FA70}-\\x{1FAFF}"   // symbols and pictographs extended-A
    "\\x{2600}-\\x{27BF}"     // miscellaneous symbols and dingbats
    "\\x{2B50}\\x{203C}\\x{2049}\\x{2122}"
    "\\\\/:*?\"<>|]"));       // reserved in Windows file names

SpcicalCharacterValidator::SpcicalCharacterValidator(QObject* parent) : QValidator(parent) {}

QValidator::State SpcicalCharacterValidator::validate(QString& input, int& pos) const
{
    (void)pos;
    return SPECIAL_CHARACTER_PATTER.match(input).hasMatch() ? Invalid : Acceptable;
}
