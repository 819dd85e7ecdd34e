// Keeps characters that Windows bars from file names, and emoji, out of a file-name field.
#pragma once

#include <QRegularExpression>
#include <QValidator>

// One character of the refused set, by code point (a surrogate pair counts as one).
extern const QRegularExpression SPECIAL_CHARACTER_PATTER;

class SpcicalCharacterValidator : public QValidator {
    Q_OBJECT

public:
    explicit SpcicalCharacterValidator(QObject* parent = nullptr);

    // Invalid when the text holds a refused character anywhere, else Acceptable; the text and
    // the cursor are left as they came.
    State validate(QString& input, int& pos) const override;
};
