// The binding toolkit: the one header every area of the module includes.
// It plays the role of CPython's Argument Clinic with templates instead of
// generated code: a binding is its text signature plus a function of converted
// native values (bind/call.h); the toolkit binds the call's arguments, converts
// each to the function's parameter type, calls it and converts the result.
#ifndef TESSARIN_PYTHON_BIND_BIND_H_
#define TESSARIN_PYTHON_BIND_BIND_H_

#include "bind/access.h"
#include "bind/args.h"
#include "bind/call.h"
#include "bind/convert.h"
#include "bind/defaults.h"
#include "bind/errors.h"
#include "bind/float_rows.h"
#include "bind/object.h"
#include "bind/signature.h"

#endif  // TESSARIN_PYTHON_BIND_BIND_H_
