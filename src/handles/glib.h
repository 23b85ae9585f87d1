#pragma once
// Owners of GLib's handles, for code that links GLib or a library built on it (GTK, WebKit,
// libsoup, libvips).
#include <glib-object.h>
#include <glib.h>

#include <memory>

#include "handles/free_with.h"

namespace handles {

// Any GObject, for example GObjectPtr<GdkPixbuf>: holds one reference.
template <class T>
using GObjectPtr = std::unique_ptr<T, FreeWith<g_object_unref>>;
using GCharPtr = std::unique_ptr<gchar, FreeWith<g_free>>;
using GErrorPtr = std::unique_ptr<GError, FreeWith<g_error_free>>;
using GBytesPtr = std::unique_ptr<GBytes, FreeWith<g_bytes_unref>>;
using GMainContextPtr = std::unique_ptr<GMainContext, FreeWith<g_main_context_unref>>;
using GMainLoopPtr = std::unique_ptr<GMainLoop, FreeWith<g_main_loop_unref>>;
using GChecksumPtr = std::unique_ptr<GChecksum, FreeWith<g_checksum_free>>;

}  // namespace handles
