#!/usr/bin/python3
"""Derives the recognition model files from the PP-OCRv4 package.

derive.py ASSETS OUT: ASSETS holds ch_PP-OCRv4_det_infer.onnx,
ch_PP-OCRv4_rec_infer.onnx and ppocr_keys_v1.txt; OUT receives

  text-detection.onnx      the detector, unchanged
  ppocrv5-det.onnx         the same detector, for the detector switch
  text-recognition.onnx    the line reader cut before its Softmax, its
                           classes gathered to the blank and the 96
                           characters of the engine's alphabet (logits)
  text-recognition-latin   a test reader: the line reader's logits gathered
                           to the blank, the 836-entry Latin list and the space

A character the package's list lacks gets a class whose logit is held far
below every other, so it is never read.
"""
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper

FAR_BELOW = -1.0e4


def engine_alphabet():
    chars = [" "] + [chr(c) for c in range(0x30, 0x3A)]
    for lo, hi in ((0x21, 0x2F), (0x3A, 0x40), (0x5B, 0x60), (0x7B, 0x7E)):
        chars += [chr(c) for c in range(lo, hi + 1)]
    chars.append("\u20ac")
    chars += [chr(c) for c in range(0x41, 0x5B)] + [chr(c) for c in range(0x61, 0x7B)]
    assert len(chars) == 96
    return chars


def latin_list():
    spans = """30-39 41-5A 61-7A C0-24F 21-2F 3A-40 5B-5D 5F-60 7B-7D 5E 7E A9 AE 2109 2116 2126 212E 2122
    2206 2713-2714 2717-2718 2715 2611-2612 25CF 25AA-25AB 25FC 25B6 25C0 2B06 A4 A6-A8 AA-AC AF-B0 B2-B6 B8-BF
    D7 2010-2012 2014-2021 2023-2024 2026-2027 2030 2034-203E 2212 20A4 20A1 20B9 20BD 20B4 20BF A2 20AC A3 A5
    2160-216B 2170-217B 2780-2793 2776-277F 2460-2469 2191-2193 2195 2190 2194 21D2 21D0 21D4 2200 2203-2204
    2234-2235 221D-221E 2229-222A 2202 222B-2230 2211 220F 221A-221C 2231-2233 2236-2237 223C 2216-2217 2248
    2260-2261 2264-2265 2282-2283 22A5 22BE-22BF 25A1 2225 220B 192 2032-2033 C0-D6 D8-DE E0-F6 F8-FF 391-3A1
    3A3-3A9 3B1-3C1 3C3 3C2 3C4-3C9 212B 210F 2300 237A 2375 1D462 1D713 966 2025 FE3D FE65 2022 F7 2215 2219
    22C5 B7 B1 2213 221F-2222 2127 263A"""
    out = []
    for span in spans.split():
        lo, _, hi = span.partition("-")
        out += [chr(c) for c in range(int(lo, 16), int(hi or lo, 16) + 1)]
    assert len(out) == 836, len(out)
    return out


def gathered(rec, classes, out_name):
    """The reader with its Softmax cut and its classes gathered in order."""
    model = onnx.ModelProto()
    model.CopyFrom(rec)
    graph = model.graph
    softmax = graph.node[-1]
    assert softmax.op_type == "Softmax" and softmax.output[0] == graph.output[0].name
    logits = softmax.input[0]
    graph.node.remove(softmax)
    indices = np.array([max(c, 0) for c in classes], dtype=np.int64)
    bias = np.array([0.0 if c >= 0 else FAR_BELOW for c in classes], dtype=np.float32)
    graph.initializer.extend([numpy_helper.from_array(indices, "derive.classes"),
                              numpy_helper.from_array(bias, "derive.missing")])
    graph.node.extend([
        helper.make_node("Gather", [logits, "derive.classes"], ["derive.gathered"], axis=2),
        helper.make_node("Add", ["derive.gathered", "derive.missing"], [out_name]),
    ])
    old = graph.output[0]
    graph.output.remove(old)
    graph.output.append(helper.make_tensor_value_info(out_name, onnx.TensorProto.FLOAT, ["n", "steps", len(classes)]))
    onnx.checker.check_model(model)
    return model


def main():
    assets, out = sys.argv[1], sys.argv[2]
    with open(f"{assets}/ppocr_keys_v1.txt", encoding="utf-8") as f:
        keys = f.read().split("\n")
    if keys and keys[-1] == "":
        keys.pop()
    # Class 0 is the blank, 1..n the list, n + 1 the space.
    index = {}
    for i, k in enumerate(keys):
        index.setdefault(k, i + 1)
    index[" "] = len(keys) + 1

    def classes_of(chars):
        return [0] + [index.get(c, -1) for c in chars]

    det = onnx.load(f"{assets}/ch_PP-OCRv4_det_infer.onnx")
    onnx.save(det, f"{out}/text-detection.onnx")
    onnx.save(det, f"{out}/ppocrv5-det.onnx")
    rec = onnx.load(f"{assets}/ch_PP-OCRv4_rec_infer.onnx")
    onnx.save(gathered(rec, classes_of(engine_alphabet()), "logits"), f"{out}/text-recognition.onnx")
    latin = classes_of(latin_list()) + [index[" "]]
    onnx.save(gathered(rec, latin, "logits"), f"{out}/text-recognition-latin")


if __name__ == "__main__":
    main()
