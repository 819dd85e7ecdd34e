// The fixed choice lists of the export, offset and Read Audio TC dialogs: frame rates, video
// formats, audio rates and the Finder colour tags, with the list models that carry them into
// the styled combo boxes. Every factory returns new objects; nothing here keeps state.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>

#include "common/records.h"
#include "export/resolutions.h"

// One frame-rate row. fps 0 means "not set" (offset list) or the automatic choice (audio list).
class FrameRateOption {
public:
    FrameRateOption(const QString& label, double fps, bool is_df) : _label(label), _fps(fps), _is_df(is_df) {}
    // An empty row, only for Qt's containers and item data.
    FrameRateOption() = default;

    QString label() const { return _label; }
    double fps() const { return _fps; }
    bool is_df() const { return _is_df; }

    friend bool operator==(const FrameRateOption&, const FrameRateOption&) = default;

private:
    QString _label;
    double _fps = 0;
    bool _is_df = false;
};

// One audio-rate row; the rate in kHz.
class AudioFormatOption {
public:
    AudioFormatOption(const QString& label, double audio_rate) : _label(label), _audio_rate(audio_rate) {}
    AudioFormatOption() = default;

    QString label() const { return _label; }
    double audio_rate() const { return _audio_rate; }

    friend bool operator==(const AudioFormatOption&, const AudioFormatOption&) = default;

private:
    QString _label;
    double _audio_rate = 0;
};

Q_DECLARE_METATYPE(FrameRateOption)
Q_DECLARE_METATYPE(AudioFormatOption)

// The three option list models answer alike: the display role gives the row's label, the user
// role the whole row record, any other role or a row outside the list an empty value. Only the
// index's row is read, because the combo box asks with indexes of its own drop-down list.
class FrameRateListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit FrameRateListModel(const QList<FrameRateOption>& frame_rates = {}, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // One index per row in row order, in column 1, each carrying its row.
    QModelIndexList persistentIndexList() const;

    const QList<FrameRateOption> frame_rates;
};

class VideoFormatListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit VideoFormatListModel(const QList<ResolutionOption>& formats, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndexList persistentIndexList() const;

    const QList<ResolutionOption> formats;
};

class AudioFormatListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit AudioFormatListModel(const QList<AudioFormatOption>& formats, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndexList persistentIndexList() const;

    const QList<AudioFormatOption> formats;
};

// The ten project rates, "23.98 FPS" to "60.00 FPS".
std::shared_ptr<FrameRateListModel> project_frame_rates_model();
// "framerate not set" (fps 0, in every language), then the project rates.
std::shared_ptr<FrameRateListModel> offset_frame_rates_model();
// The translated "Auto" (fps 0), then the project rates up to "30 FPS".
std::shared_ptr<FrameRateListModel> audio_frame_rates_model();
// Over formats exactly as given (also an empty list); the 22 presets when none is given.
std::shared_ptr<VideoFormatListModel> video_formats_model(const std::optional<QList<ResolutionOption>>& formats = std::nullopt);
// 32.0, 44.1, 48.0, 88.2 and 96.0 kHz.
std::shared_ptr<AudioFormatListModel> audio_formats_model();
// The eight Finder colour tags in display order, "No Tags" (colour number 0) first, with names
// in the interface language of the moment. The export dialogs offer them on macOS only.
QList<common::Tag> tags();
