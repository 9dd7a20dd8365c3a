// JPEG files through libjpeg-turbo, straight into RGBA. The library reports fatal
// errors through a jump back to the decoding call, which then fails cleanly.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "platform/d3dx8/ImageDecoder.h"

namespace {

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnFatalError(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings (a truncated file, for one) are not printed: the picture decoded so far is used.
void OnMessage(j_common_ptr, int) {}

// Every automatic object the jump could cross lives in the caller, so the jump skips
// no destructor; the library's state and the picture are reached only through pointers.
// The caller destroys the (zero-initialised or created) decompressor either way.
bool ReadJpeg(jpeg_decompress_struct* info, JpegErrorManager* errors, const unsigned char* bytes,
              unsigned long size, Image* out, std::string* error) {
    if (setjmp(errors->jump)) {
        *error = errors->message;
        return false;
    }
    jpeg_create_decompress(info);
    jpeg_mem_src(info, bytes, size);
    jpeg_read_header(info, TRUE);
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) {
        *error = "CMYK JPEG images are not supported";
        return false;
    }
    if (!ImageSizeAcceptable(info->image_width, info->image_height)) {
        *error = "JPEG image too large";
        return false;
    }
    info->out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(info);
    out->width = static_cast<int>(info->output_width);
    out->height = static_cast<int>(info->output_height);
    out->hasAlpha = false;
    out->pixels.assign(static_cast<std::size_t>(out->width) * out->height * 4, 0);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = out->Pixel(0, static_cast<int>(info->output_scanline));
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}

} // namespace

bool DecodeJpeg(const void* bytes, std::size_t size, Image* out, std::string* error) {
    jpeg_decompress_struct info{};
    JpegErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnFatalError;
    errors.base.emit_message = OnMessage;
    const bool read = ReadJpeg(&info, &errors, static_cast<const unsigned char*>(bytes),
                               static_cast<unsigned long>(size), out, error);
    jpeg_destroy_decompress(&info);
    return read;
}
