#pragma once
// A drawn image as a PNG file, with the samples the drawing library's own PNG
// writer stores (straight alpha, RGB when every pixel is opaque, a white
// background colour), rows unfiltered and compressed by EcritFluxZlib: a
// thumbnail costs a tenth of what the PNG library's filter search and
// compression cost.
#include <cairo.h>

#include <string>

// Appends the PNG file of an ARGB32 or RGB24 image to *out; false, *out left
// as it was, for any other image or an empty one.
bool EcritImagePng(cairo_surface_t* image, std::string* out);
