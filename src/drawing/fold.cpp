/*
 * Wraps a coordinate by repeated steps of a positive size: -10 with 640 becomes 630.
 */
#include "drawing/drawing.h"

double foldCoordinate(double value, double size)
{
    while (value < 0.0) {
        value += size;
    }
    while (value >= size) {
        value -= size;
    }
    return value;
}
