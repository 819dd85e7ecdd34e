/*
 * Translates QVariant trees into mpv_node trees and back, by recursion in both directions.
 * node_builder::set allocates strings, lists and keys with new, and free_node walks the same shape
 * to delete them, so a change to one needs the matching change in the other. Trees that libmpv
 * filled must go to mpv_free_node_contents instead; node_to_variant copies everything out of them,
 * so they can be released right after it.
 */
#include "mpv/mpv_node.h"

#include <QByteArray>
#include <QVariantList>
#include <QVariantMap>

#include <cstring>
#include <new>

namespace mpv::qt {

namespace {

[[maybe_unused]] const int error_return_type = qRegisterMetaType<ErrorReturn>("mpv::qt::ErrorReturn");

mpv_node_list* new_list(int num, bool with_keys)
{
    auto* list = new mpv_node_list{};
    list->num = num;
    // The trailing () zeroes the slots: unfilled values read as MPV_FORMAT_NONE and unfilled keys
    // as null, so free_node can walk a half-built list. An empty list still gets one slot, while
    // num stays 0.
    list->values = new mpv_node[num > 0 ? num : 1]();
    list->keys = with_keys ? new char*[num > 0 ? num : 1]() : nullptr;
    return list;
}

}  // namespace

node_builder::node_builder(const QVariant& value)
{
    set(&_node, value);
}

node_builder::~node_builder()
{
    free_node(&_node);
}

char* node_builder::dup_qstring(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Sized in UTF-8 bytes, not characters: "é" takes 2 bytes plus the terminator, so 3. A failed
    // allocation gives null, which set turns into MPV_FORMAT_NONE.
    char* copy = new (std::nothrow) char[bytes.size() + 1];
    if (copy != nullptr) {
        std::memcpy(copy, bytes.constData(), bytes.size());
        copy[bytes.size()] = '\0';
    }
    return copy;
}

void node_builder::set(mpv_node* dst, const QVariant& value)
{
    // The stored type decides, not what the value could convert to: the text "5" stays a string
    // and never becomes a number.
    const int type = value.metaType().id();
    if (type == QMetaType::QString) {
        dst->format = MPV_FORMAT_STRING;
        dst->u.string = dup_qstring(value.toString());
        if (dst->u.string == nullptr) {
            dst->format = MPV_FORMAT_NONE;
        }
    } else if (type == QMetaType::Bool) {
        dst->format = MPV_FORMAT_FLAG;
        dst->u.flag = value.toBool() ? 1 : 0;
    } else if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
               type == QMetaType::ULongLong) {
        dst->format = MPV_FORMAT_INT64;
        dst->u.int64 = value.toLongLong();
    } else if (type == QMetaType::Double) {
        dst->format = MPV_FORMAT_DOUBLE;
        dst->u.double_ = value.toDouble();
    } else if (value.isValid() && QMetaType::canConvert(value.metaType(), QMetaType::fromType<QVariantList>()) &&
               type != QMetaType::QByteArray) {
        // A QStringList lands here too: {"loadfile", "a.mkv"} becomes an array of two string
        // nodes.
        const QVariantList items = value.toList();
        dst->format = MPV_FORMAT_NODE_ARRAY;
        dst->u.list = new_list(static_cast<int>(items.size()), false);
        for (int i = 0; i < items.size(); ++i) {
            set(&dst->u.list->values[i], items[i]);
        }
    } else if (value.isValid() && QMetaType::canConvert(value.metaType(), QMetaType::fromType<QVariantMap>())) {
        const QVariantMap items = value.toMap();
        dst->format = MPV_FORMAT_NODE_MAP;
        dst->u.list = new_list(static_cast<int>(items.size()), true);
        int i = 0;
        for (auto it = items.constBegin(); it != items.constEnd(); ++it, ++i) {
            // Key and value pair up by index, in the QVariantMap's sorted key order.
            dst->u.list->keys[i] = dup_qstring(it.key());
            if (dst->u.list->keys[i] == nullptr) {
                // Drops the whole map, not just this entry; the slots not yet reached are still
                // zero, so freeing them does nothing.
                free_node(dst);
                dst->format = MPV_FORMAT_NONE;
                return;
            }
            set(&dst->u.list->values[i], it.value());
        }
    } else {
        // An invalid QVariant ends here; inside a list it still keeps its place as an empty node.
        dst->format = MPV_FORMAT_NONE;
    }
}

void node_builder::free_node(mpv_node* node)
{
    // The format tells which union member is live, so it is checked before u.list or u.string is
    // touched. Children go before the arrays that hold them.
    if ((node->format == MPV_FORMAT_NODE_ARRAY || node->format == MPV_FORMAT_NODE_MAP) && node->u.list != nullptr) {
        mpv_node_list* list = node->u.list;
        for (int i = 0; i < list->num; ++i) {
            if (list->keys != nullptr) {
                delete[] list->keys[i];
            }
            if (list->values != nullptr) {
                free_node(&list->values[i]);
            }
        }
        delete[] list->keys;
        delete[] list->values;
        delete list;
        node->u.list = nullptr;
    } else if (node->format == MPV_FORMAT_STRING) {
        delete[] node->u.string;
        node->u.string = nullptr;
    }
    node->format = MPV_FORMAT_NONE;
}

QVariant node_to_variant(const mpv_node* node)
{
    switch (node->format) {
    case MPV_FORMAT_STRING:
        return QString::fromUtf8(node->u.string != nullptr ? node->u.string : "");
    case MPV_FORMAT_FLAG:
        return QVariant(node->u.flag != 0);
    case MPV_FORMAT_INT64:
        return QVariant(static_cast<qlonglong>(node->u.int64));
    case MPV_FORMAT_DOUBLE:
        return QVariant(node->u.double_);
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList items;
        const mpv_node_list* list = node->u.list;
        // A null list counts as empty and gives an empty QVariantList, not an invalid value.
        for (int i = 0; list != nullptr && i < list->num; ++i) {
            items.append(node_to_variant(&list->values[i]));
        }
        return items;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap items;
        const mpv_node_list* list = node->u.list;
        for (int i = 0; list != nullptr && i < list->num; ++i) {
            // The result is sorted by key, so libmpv's own order is lost, and a repeated key keeps
            // its last value.
            items.insert(QString::fromUtf8(list->keys[i]), node_to_variant(&list->values[i]));
        }
        return items;
    }
    default:
        return {};
    }
}

void set_property(mpv_handle* core, const QString& name, const QVariant& value)
{
    // Must outlive the call below, which reads the tree through node.node().
    node_builder node(value);
    mpv_set_property(core, name.toUtf8().constData(), MPV_FORMAT_NODE, node.node());
}

}  // namespace mpv::qt
