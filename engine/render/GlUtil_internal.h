#pragma once
// Small GL helpers of the renderer: shader programs, render targets and
// vertex arrays streamed each frame.

#include <epoxy/gl.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace cs::gl {

class ProgramCache;

class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Compiles and links; on failure *error holds the driver's log. With a
    // cache, a program linked in an earlier run is loaded instead, and a
    // newly linked one is kept for the next.
    bool build(const char* name, const char* vertexSource, const char* fragmentSource, std::string* error,
               ProgramCache* cache = nullptr);
    GLint uniform(const char* name) const { return glGetUniformLocation(id_, name); }
    void use() const { glUseProgram(id_); }
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
};

// A framebuffer with a colour texture (RGBA8) and optionally a depth buffer.
class Target {
public:
    Target() = default;
    ~Target() { release(); }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // (Re)creates the target when the size or the depth wish changed.
    bool ensure(int width, int height, bool withDepth);
    void release();
    GLuint fbo() const { return fbo_; }
    GLuint colorTexture() const { return color_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    GLuint fbo_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
    bool withDepth_ = false;
};

// A depth texture with comparison sampling, for the sun's shadow map.
class ShadowTarget {
public:
    ShadowTarget() = default;
    ~ShadowTarget() { release(); }
    ShadowTarget(const ShadowTarget&) = delete;
    ShadowTarget& operator=(const ShadowTarget&) = delete;

    bool ensure(int size);
    void release();
    GLuint fbo() const { return fbo_; }
    GLuint texture() const { return texture_; }
    int size() const { return size_; }

private:
    GLuint fbo_ = 0, texture_ = 0;
    int size_ = 0;
};

// Triangles rebuilt every frame on the CPU (UI quads, glyphs): one vertex
// array whose buffer is refilled and drawn in one call.
class StreamArray {
public:
    struct Attribute {
        GLint size;  // components
        GLenum type;
        GLboolean normalized;
        std::size_t offset;  // in the vertex
    };
    StreamArray() = default;
    ~StreamArray();
    StreamArray(const StreamArray&) = delete;
    StreamArray& operator=(const StreamArray&) = delete;

    // Attribute i is shader location i.
    void init(GLsizei stride, std::initializer_list<Attribute> attributes);
    template <typename Vertex>
    void draw(const std::vector<Vertex>& vertices) {
        drawBytes(vertices.data(), vertices.size() * sizeof(Vertex), static_cast<GLsizei>(vertices.size()));
    }
    // Refills the buffer without drawing; drawRange then draws parts of it
    // (to change textures between them).
    template <typename Vertex>
    void upload(const std::vector<Vertex>& vertices) {
        uploadBytes(vertices.data(), vertices.size() * sizeof(Vertex));
    }
    void drawRange(GLint first, GLsizei count);

private:
    void drawBytes(const void* data, std::size_t bytes, GLsizei count);
    void uploadBytes(const void* data, std::size_t bytes);
    GLuint vao_ = 0, vbo_ = 0;
};

}  // namespace cs::gl
