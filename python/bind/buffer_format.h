// How the converters read the element format of a buffer (PEP 3118): the numeric
// layouts read straight from memory, in this machine's byte order. Any other
// layout (big-endian arrays, float16, structs) is read as a sequence instead.
#ifndef TESSARIN_PYTHON_BIND_BUFFER_FORMAT_H_
#define TESSARIN_PYTHON_BIND_BUFFER_FORMAT_H_

#include <Python.h>

namespace tessarin::bind {

enum class ElementKind { kUnsupported, kFloat, kSigned, kUnsigned, kBool };

ElementKind element_kind(const Py_buffer& view);

}  // namespace tessarin::bind

#endif  // TESSARIN_PYTHON_BIND_BUFFER_FORMAT_H_
