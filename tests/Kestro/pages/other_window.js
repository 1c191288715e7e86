// Values made in another window of the page (a same-origin frame, made once): its
// arrays pass the engine's array test, but its objects are no instances of our Object.
let frame;
export function foreign(source) {
    if (!frame) {
        frame = document.createElement('iframe');
        document.body.append(frame);
    }
    return frame.contentWindow.eval(`(${source})`);
}
