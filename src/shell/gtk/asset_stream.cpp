/*
 * Wraps an AssetDecoder in a GInputStream subclass so that each read decodes the next bytes
 * straight into the caller's buffer. The stream owns the decoder on the heap. The constructor
 * moves it in, close deletes it and clears the pointer, and finalize deletes whatever is left, so
 * the decoder is freed once whether or not the stream was closed. Blocking and non-blocking reads
 * share one function, and the pollable side reports itself always readable.
 */
#include "shell/gtk/asset_stream.hpp"

#include <utility>

namespace tindrel::gtk {
namespace {

struct AssetStream {
  GInputStream parent;
  AssetDecoder* decoder;  // gone once the stream is closed
};

struct AssetStreamClass {
  GInputStreamClass parent_class;
};

void asset_stream_pollable_init(GPollableInputStreamInterface* iface);

// Pollable and always readable: a read decodes at once, so the web view reads it on its own
// thread without a detour through a worker.
G_DEFINE_TYPE_WITH_CODE(AssetStream, asset_stream, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM,
                                              asset_stream_pollable_init))

AssetStream* self_of(gpointer stream) {
  return G_TYPE_CHECK_INSTANCE_CAST(stream, asset_stream_get_type(), AssetStream);
}

// Cancellation is checked before any decoding. The decoder's count of bytes written into the
// buffer becomes the return value, so 0 means the end of the body.
gssize read_decoded(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                    GError** error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  AssetDecoder* decoder = self_of(stream)->decoder;
  // After close the pointer is null, so any further read reports end of stream and never reaches
  // the deleted decoder.
  if (decoder == nullptr) return 0;
  Result<std::size_t> got = decoder->read(std::span(static_cast<std::uint8_t*>(buffer), count));
  if (!got) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, got.error().message.c_str());
    return -1;
  }
  return static_cast<gssize>(got.value());
}

gboolean close_decoder(GInputStream* stream, GCancellable*, GError**) {
  AssetStream* self = self_of(stream);
  delete self->decoder;
  self->decoder = nullptr;
  return TRUE;
}

void asset_stream_finalize(GObject* object) {
  delete self_of(object)->decoder;
  G_OBJECT_CLASS(asset_stream_parent_class)->finalize(object);
}

void asset_stream_class_init(AssetStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = asset_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = read_decoded;
  G_INPUT_STREAM_CLASS(klass)->close_fn = close_decoder;
}

void asset_stream_init(AssetStream* self) {
  self->decoder = nullptr;
}

gboolean can_poll(GPollableInputStream*) {
  return TRUE;
}
gboolean always_readable(GPollableInputStream*) {
  return TRUE;
}

// A zero-delay timeout serves as the base source, so a caller waiting for readiness is dispatched
// on the next loop iteration.
GSource* ready_source(GPollableInputStream* stream, GCancellable* cancellable) {
  GSource* base = g_timeout_source_new(0);
  GSource* source = g_pollable_source_new_full(stream, base, cancellable);
  g_source_unref(base);
  return source;
}

gssize read_nonblocking(GPollableInputStream* stream, void* buffer, gsize count, GError** error) {
  return read_decoded(G_INPUT_STREAM(stream), buffer, count, nullptr, error);
}

void asset_stream_pollable_init(GPollableInputStreamInterface* iface) {
  iface->can_poll = can_poll;
  iface->is_readable = always_readable;
  iface->create_source = ready_source;
  iface->read_nonblocking = read_nonblocking;
}

}  // namespace

GInputStream* asset_input_stream_new(AssetDecoder decoder) {
  auto* self = static_cast<AssetStream*>(g_object_new(asset_stream_get_type(), nullptr));
  self->decoder = new AssetDecoder(std::move(decoder));
  return G_INPUT_STREAM(self);
}

}  // namespace tindrel::gtk
