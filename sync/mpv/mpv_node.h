// Conversion between QVariant values and libmpv's node trees.
//
// node_builder owns the tree it builds (every string, list and key array is its own and freed
// by free_node); libmpv copies what it keeps, so a builder may die as soon as the call that
// received its root returns. node_to_variant only reads trees that libmpv owns.
#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <mpv/client.h>

namespace mpv::qt {

// The value of a failed synchronous read: libmpv's negative error code.
struct ErrorReturn {
    int error = 0;
};

class node_builder {
public:
    explicit node_builder(const QVariant& value);
    ~node_builder();
    node_builder(const node_builder&) = delete;
    node_builder& operator=(const node_builder&) = delete;

    mpv_node* node() { return &_node; }

    static void set(mpv_node* dst, const QVariant& value);
    static char* dup_qstring(const QString& text);
    // Frees what set allocated in and below node; harmless on a freed node.
    static void free_node(mpv_node* node);

private:
    mpv_node _node{};
};

QVariant node_to_variant(const mpv_node* node);

// Synchronous write in node format; libmpv's status is not passed on.
void set_property(mpv_handle* core, const QString& name, const QVariant& value);

}  // namespace mpv::qt

Q_DECLARE_METATYPE(mpv::qt::ErrorReturn)
