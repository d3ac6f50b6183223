/*
 * Translates vectors, quaternions, poses and matrices between glm and Bullet, and tests values of
 * both libraries for NaN and infinity. The overloads share the names toBt, toGlm and isFinite, so
 * the argument type picks the conversion.
 */
#pragma once
// Conversions between glm and Bullet types, for the engine's physics files only.

#include <btBulletDynamicsCommon.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include <cmath>

namespace cs::detail {

inline btVector3 toBt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }
inline glm::vec3 toGlm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
// Bullet's constructor takes w last and glm's takes it first, so the argument order must differ
// between these two functions.
inline btQuaternion toBt(const glm::quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline glm::quat toGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform toBt(const glm::vec3& position, const glm::quat& rotation) {
    return btTransform(toBt(rotation), toBt(position));
}

// Bullet's matrices are stored by rows, glm's by columns.
inline glm::mat3 toGlm(const btMatrix3x3& m) {
    // For example, the entry in row 0, column 2 is m[0][2] in Bullet and out[2][0] in glm.
    glm::mat3 out;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) out[col][row] = m[row][col];
    }
    return out;
}

inline bool isFinite(float v) { return std::isfinite(v); }
inline bool isFinite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool isFinite(const glm::quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
inline bool isFinite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }
// One bad number in the origin or in any of the three basis rows makes the whole pose fail.
inline bool isFinite(const btTransform& t) {
    const btMatrix3x3& b = t.getBasis();
    return isFinite(t.getOrigin()) && isFinite(b[0]) && isFinite(b[1]) && isFinite(b[2]);
}

}  // namespace cs::detail
