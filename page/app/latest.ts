// Answers may come back in any order: each request of one kind takes the next turn of its store,
// and its answer is applied only while no later request has been made.

export interface Turns {
  /** Starts a request (or drops the ones on their way); its turn. */
  next(owner: object): number;
  /** Whether no request has been started since the one of `turn`. */
  isLatest(owner: object, turn: number): boolean;
}

export function latestTurns(): Turns {
  const turns = new WeakMap<object, number>();
  return {
    next(owner) {
      const turn = (turns.get(owner) ?? 0) + 1;
      turns.set(owner, turn);
      return turn;
    },
    isLatest: (owner, turn) => turns.get(owner) === turn,
  };
}
